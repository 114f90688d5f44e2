"""A temporary tree of sources for the tests of the tree's source checks."""
import os
import tempfile
import textwrap
import unittest


class SourceTree(unittest.TestCase):
    """A test over files written into a temporary root of its own."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
