/*
 * Tests a file-backed registry of keys holding typed string and dword values. It covers where the
 * store file is found, opening and creating keys, value types and order, round trips of arbitrary
 * bytes, and what writes do to the file. Every change rewrites the whole file, keeping unreadable
 * lines, comments and shadowed duplicates where they stand. A store that is read-only, held
 * through hold_registry_store, oversized, a FIFO, a directory, or under a folder that cannot be
 * made is never overwritten. Refusals on a read-only store, or on a directory in the store's
 * place, are reported through the hook set by install_registry_not_saved_notice; a held store
 * stays silent.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_environment.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

using std::string_literals::operator""s;

// Backslashes separate the three parts of this key, which most tests use.
constexpr std::string_view port_key = "Software\\Velmorix\\Parallel Port";

class RegistryTest : public testing::Test {
 protected:
  // Each test gets its own directory under the test temp dir. file_ sits inside a Velmorix folder,
  // so the first write must create that folder.
  void SetUp() override {
    std::string pattern = (fs::path(testing::TempDir()) / "registry_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    file_ = directory_ / "Velmorix" / "registry.ini";
  }
  void TearDown() override {
    // Letting go of any held store here keeps a test that fails part way from blocking writes in
    // the next test.
    hold_registry_store(std::nullopt);
    fs::remove_all(directory_);
  }

  // Writes raw bytes in binary mode, so tests can set up CRLF endings and junk the registry never
  // wrote itself.
  void write_file(const std::string& contents) const {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << contents;
  }
  std::string file_contents() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }

  fs::path directory_;
  fs::path file_;
};

TEST(RegistryPath, OverrideThenXdgConfigThenHome) {
  struct Case {
    const char* override_file;
    const char* xdg_config_home;
    const char* home;
    const char* expected;
  };
  // A non-empty VX_REGISTRY_FILE wins, and an empty one falls through. XDG_CONFIG_HOME is used
  // only when it is non-empty and absolute; otherwise the path is built from HOME/.config.
  const Case cases[] = {
      {"/tmp/r.ini", "/x", "/h", "/tmp/r.ini"},
      {"", "/x/cfg", "/h", "/x/cfg/Velmorix/registry.ini"},
      {nullptr, nullptr, "/h", "/h/.config/Velmorix/registry.ini"},
      {nullptr, "", "/h", "/h/.config/Velmorix/registry.ini"},
      {nullptr, "relative/cfg", "/h", "/h/.config/Velmorix/registry.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    test::ScopedEnvironment override_file("VX_REGISTRY_FILE", c.override_file);
    test::ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg_config_home);
    test::ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(default_registry_path(), fs::path(c.expected));
    // current_user resolves to the same file as default_registry_path.
    EXPECT_EQ(Registry::current_user().file(), fs::path(c.expected));
  }
}

TEST_F(RegistryTest, OpenNeedsAnExistingKeyAndCreatePersistsIt) {
  Registry registry(file_);
  // open_key on a missing key fails without creating the file; only create_key writes it.
  EXPECT_FALSE(registry.open_key(port_key));
  EXPECT_FALSE(fs::exists(file_));
  ASSERT_TRUE(registry.create_key(port_key));
  EXPECT_TRUE(fs::exists(file_));

  Registry again(file_);
  ASSERT_TRUE(again.open_key(port_key));
  // Leading, trailing and doubled backslashes are dropped, and path() returns the normalized form.
  EXPECT_EQ(again.open_key("\\Software\\\\Velmorix\\Parallel Port\\")->path(), port_key);
  // An ancestor made by creating a deeper key can be opened, but a mere prefix of a part's name
  // cannot.
  EXPECT_TRUE(again.open_key("Software\\Velmorix"));
  EXPECT_FALSE(again.open_key("Software\\Velmor"));
  // A path with no parts, whether empty or made only of backslashes, names no key.
  EXPECT_FALSE(again.open_key(""));
  EXPECT_FALSE(again.create_key("\\\\"));
  EXPECT_TRUE(again.open_key(port_key)->value_names().empty());
}

TEST_F(RegistryTest, ValuesReadOnlyAsTheTypeTheyWereWritten) {
  const auto key = Registry(file_).create_key(port_key);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->write_dword("virtuallpt1", 0x378));
  // 0xFFFFFFFF checks that the whole unsigned 32-bit range survives a round trip.
  ASSERT_TRUE(key->write_dword("max", 0xFFFFFFFF));
  // Strings keep their leading and trailing blanks.
  ASSERT_TRUE(key->write_string("ip", "  10.0.0.1 "));
  ASSERT_TRUE(key->write_string("empty", ""));

  const auto reopened = Registry(file_).open_key(port_key);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->read_dword("virtuallpt1"), 0x378u);
  EXPECT_EQ(reopened->read_dword("max"), 0xFFFFFFFFu);
  EXPECT_EQ(reopened->read_string("ip"), "  10.0.0.1 ");
  EXPECT_EQ(reopened->read_string("empty"), "");
  // Reading a value as the other type fails instead of converting it.
  EXPECT_FALSE(reopened->read_string("virtuallpt1"));
  EXPECT_FALSE(reopened->read_dword("ip"));
  EXPECT_FALSE(reopened->read_dword("virtuallpt2"));

  // Writing a string over a dword changes the value's type. key came from another Registry object,
  // and its reads see the change.
  ASSERT_TRUE(reopened->write_string("virtuallpt1", "now text"));
  EXPECT_FALSE(key->read_dword("virtuallpt1"));
  EXPECT_EQ(key->read_string("virtuallpt1"), "now text");
}

// The order a caller renumbers by: rewritten values keep their place, a
// value deleted and written again goes to the end.
TEST_F(RegistryTest, ValuesAreListedInTheOrderTheyWereFirstWritten) {
  const auto key = Registry(file_).create_key("Software\\Velmorix\\Ethernet IP");
  ASSERT_TRUE(key);
  for (const char* name : {"virtualip1", "virtualip2", "virtualip3"}) {
    ASSERT_TRUE(key->write_string(name, name));
  }
  // Rewriting virtualip1 keeps it in first place.
  ASSERT_TRUE(key->write_string("virtualip1", "again"));
  EXPECT_EQ(key->value_names(), (std::vector<std::string>{"virtualip1", "virtualip2", "virtualip3"}));
  EXPECT_TRUE(key->delete_value("virtualip2"));
  // Deleting a value that is already gone returns false.
  EXPECT_FALSE(key->delete_value("virtualip2"));
  ASSERT_TRUE(key->delete_value("virtualip3"));
  // virtualip2, written again after its deletion, goes to the end after virtualip1.
  ASSERT_TRUE(key->write_string("virtualip2", "former third"));
  EXPECT_EQ(key->value_names(), (std::vector<std::string>{"virtualip1", "virtualip2"}));
  EXPECT_EQ(key->read_string("virtualip2"), "former third");
}

TEST_F(RegistryTest, NamesAndTextsOfAnyBytesRoundTrip) {
  // Each text strikes part of the file syntax: line breaks, =, brackets, %, a backslash, an
  // embedded NUL, high bytes, and a text that would open a new section if it were written
  // unescaped.
  const std::string tricky[] = {
      "line\r\nbreak", "a=b",           "[section]", "%41%", "",   " blanks ",          "tab\there",
      "nul\0inside"s,  "\xff\xfe high", "=",         "]",    "\\", "x\n[evil]\ny=sz:z",
  };
  Registry registry(file_);
  int case_number = 0;
  for (const std::string& text : tricky) {
    SCOPED_TRACE(testing::PrintToString(text));
    // Backslashes in a key path separate its parts: the number keeps the keys apart.
    const std::string key_path = "Software\\" + std::to_string(++case_number) + text + "\\end";
    const auto key = registry.create_key(key_path);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->write_string(text, text));
    // The dword's name ends in # so it differs from the string's name, even when the text is
    // empty.
    ASSERT_TRUE(key->write_dword(text + "#", 7));
    const auto reopened = Registry(file_).open_key(key_path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->read_string(text), text);
    EXPECT_EQ(reopened->read_dword(text + "#"), 7u);
    // For every text, including the empty one, names are listed in the order they were written.
    EXPECT_EQ(reopened->value_names(), (std::vector<std::string>{text, text + "#"}));
  }
}

TEST_F(RegistryTest, EveryWriteReplacesTheFileWithoutLeavingTemporaries) {
  Registry registry(file_);
  const auto key = registry.create_key(port_key);
  ASSERT_TRUE(key);
  // A fresh Registry sees each write at once, so no write is held back.
  for (std::uint32_t n = 1; n <= 5; ++n) {
    ASSERT_TRUE(key->write_dword("virtuallpt" + std::to_string(n), n));
    EXPECT_EQ(Registry(file_).open_key(port_key)->read_dword("virtuallpt" + std::to_string(n)), n);
  }
  // Afterwards the folder holds only the store, so nothing the replacement used is left behind.
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
    entries.push_back(entry.path());
  }
  EXPECT_EQ(entries, std::vector<fs::path>{file_});
}

TEST_F(RegistryTest, UnreadableLinesAreSkippedByReadsAndKeptWhereTheyStand) {
  // Before the appended value come: a value outside any key, CRLF endings, and a second line for a
  // name, where only the first counts. Then a line with no =, an empty name, bad escapes and an
  // unknown type. Last come a dword of nine digits, non-hex digits and odd-length hex. Only ok and
  // the eight-digit n (0x2A, so 42) are readable.
  const std::string before_new =
      "orphan=sz:before any key\n"
      "[Software\\A]\r\n"
      "ok=sz:yes\r\n"
      "ok=sz:second of a name\n"
      "name only\n"
      "=\n"
      "bad%zz=sz:1\n"
      "short=sz:%4\n"
      "kind=float:1.5\n"
      "big=dword:123456789\n"
      "notnum=dword:12g4\n"
      "odd=hex:abc\n"
      "n=dword:0000002A\n";
  // Junk, an unterminated header and an empty header hide the values after them. The second
  // [Software\A] header adds b to the same key.
  const std::string after_new =
      "\0\xff\x01 binary junk\n"s
      "[unterminated\n"
      "lost=sz:after a bad key\n"
      "[]\n"
      "lost2=sz:after an empty key\n"
      "[Software\\A]\n"
      "b=dword:00000000\n";
  write_file(before_new + after_new);
  Registry registry(file_);
  const auto key = registry.open_key("Software\\A");
  ASSERT_TRUE(key);
  // Values from both sections of Software\A are listed in file order.
  EXPECT_EQ(key->value_names(), (std::vector<std::string>{"ok", "n", "b"}));
  EXPECT_EQ(key->read_string("ok"), "yes");
  EXPECT_EQ(key->read_dword("n"), 42u);
  EXPECT_EQ(key->read_dword("b"), 0u);
  EXPECT_FALSE(key->read_string("lost"));

  ASSERT_TRUE(key->write_string("new", "value"));
  // The new value goes right after the last line of the key's first section. Every other line,
  // readable or not, is kept byte for byte, CRLF endings included.
  EXPECT_EQ(file_contents(), before_new + "new=sz:value\n" + after_new);
}

// What a user writes by hand survives the program's changes around it.
TEST_F(RegistryTest, ChangesKeepCommentsAndHandWrittenLinesInPlace) {
  write_file(
      "; ports of the bench\n"
      "[Software\\Velmorix\\Serial Ports]\n"
      "COM4 = sz:/dev/ttyUSB1\n"
      "COM3=sz:/dev/ttyACM0\n"
      "\n"
      "# addresses\n"
      "[Software\\Velmorix\\Ethernet IP]\n"
      "virtualip1=sz:127.0.0.5\n"
      "virtualip2=sz:127.0.0.6\n"
      "virtualip1=sz:shadowed\n");
  Registry registry(file_);
  const auto ports = registry.open_key("Software\\Velmorix\\Serial Ports");
  ASSERT_TRUE(ports);
  // COM4 has blanks around its =, so it is not read as a value and only COM3 is listed.
  EXPECT_EQ(ports->value_names(), std::vector<std::string>{"COM3"});
  // Rewriting COM3 changes its line in place. COM5 goes after the key's last value, before the
  // blank line.
  ASSERT_TRUE(ports->write_string("COM3", "/dev/ttyUSB0"));
  ASSERT_TRUE(ports->write_string("COM5", "/dev/ttyS9"));
  const auto addresses = registry.open_key("Software\\Velmorix\\Ethernet IP");
  ASSERT_TRUE(addresses);
  // Deleting virtualip1 removes both of its lines, so the shadowed one cannot take its place.
  ASSERT_TRUE(addresses->delete_value("virtualip1"));
  EXPECT_FALSE(addresses->read_string("virtualip1")) << "a second line of the name does not come to light";
  // A new key is appended at the end of the file as a header line on its own.
  ASSERT_TRUE(registry.create_key("Software\\Velmorix\\NetworkCardIP"));

  EXPECT_EQ(file_contents(),
            "; ports of the bench\n"
            "[Software\\Velmorix\\Serial Ports]\n"
            "COM4 = sz:/dev/ttyUSB1\n"
            "COM3=sz:/dev/ttyUSB0\n"
            "COM5=sz:/dev/ttyS9\n"
            "\n"
            "# addresses\n"
            "[Software\\Velmorix\\Ethernet IP]\n"
            "virtualip2=sz:127.0.0.6\n"
            "[Software\\Velmorix\\NetworkCardIP]\n");
}

// Collects the store named by each refusal, through the hook installed below.
std::vector<std::string> notices;
void record_notice(const std::string& store) { notices.push_back(store); }

// Each refused change tells the program, which names the store to its user.
struct ScopedNotice {
  ScopedNotice() {
    notices.clear();
    install_registry_not_saved_notice(record_notice);
  }
  // Removing the hook keeps later tests from adding to notices.
  ~ScopedNotice() { install_registry_not_saved_notice(nullptr); }
};

TEST_F(RegistryTest, AReadOnlyStoreIsReadButNeverReplaced) {
  const ScopedNotice notice;
  const std::string contents = "; mine\n[Software\\A]\nv=sz:kept\n";
  write_file(contents);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Registry registry(file_);
  const auto key = registry.open_key("Software\\A");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->read_string("v"), "kept");
  EXPECT_TRUE(registry.create_key("Software\\A")) << "nothing to write for a key that exists";
  EXPECT_FALSE(registry.create_key("Software\\Velmorix\\NetworkCardIP"));
  EXPECT_FALSE(key->write_string("v", "changed"));
  EXPECT_FALSE(key->delete_value("v"));
  // There are three refusals: the new key, the write and the delete. create_key of an existing key
  // changes nothing and gives no notice.
  EXPECT_EQ(notices, std::vector<std::string>(3, file_.string())) << "a change that was refused, each";
  EXPECT_EQ(file_contents(), contents);
  // The mode is unchanged, so the registry never made the file writable.
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// The programmer's store when it is another file of its run (a serial-number file, a desktop file).
TEST_F(RegistryTest, AHeldStoreIsReadButNeverWrittenAndSaysNothing) {
  const ScopedNotice notice;
  const std::string contents = "; mine\n[Software\\A]\nv=sz:kept\n";
  write_file(contents);
  // While the store is held, changes never reach the disk, yet create_key still returns an
  // existing key.
  hold_registry_store(file_);
  Registry registry(file_);
  const auto key = registry.create_key("Software\\A");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->read_string("v"), "kept");
  registry.create_key("Software\\Velmorix\\NetworkCardIP");
  key->write_string("v", "changed");
  key->delete_value("v");
  hold_registry_store(std::nullopt);
  EXPECT_EQ(file_contents(), contents);
  EXPECT_TRUE(notices.empty());
  // The key created while the store was held was never written, so creating it again now changes
  // the file.
  EXPECT_TRUE(registry.create_key("Software\\Velmorix\\NetworkCardIP"));
  EXPECT_NE(file_contents(), contents) << "written again once let go";
}

TEST_F(RegistryTest, AStoreKeepsItsModeAndALinkStaysALink) {
  const fs::path shared = directory_ / "shared" / "velmorix.ini";
  fs::create_directories(shared.parent_path());
  std::ofstream(shared) << "; shared between users\n[Software\\A]\n";
  fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write);
  fs::create_directories(file_.parent_path());
  // The store is a symlink to a group-writable file elsewhere.
  fs::create_symlink(shared, file_);

  ASSERT_TRUE(Registry(file_).open_key("Software\\A")->write_dword("n", 7));
  // The write goes through the link: the link stays and points at the same target, and the target
  // keeps its mode.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
  EXPECT_EQ(fs::read_symlink(file_), shared);
  EXPECT_EQ(fs::status(shared).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  EXPECT_EQ(file_contents(), "; shared between users\n[Software\\A]\nn=dword:00000007\n");
}

TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeitherReadNorOverwritten) {
  // A value of registry_file_limit bytes alone makes the file longer than the limit.
  const std::string oversized = "[Software\\A]\nv=sz:" + std::string(registry_file_limit, 'x') + "\n";
  write_file(oversized);
  Registry registry(file_);
  // An oversized store opens nothing and is not overwritten, even by create_key for a different
  // key.
  EXPECT_FALSE(registry.open_key("Software\\A"));
  EXPECT_FALSE(registry.create_key("Software\\B"));
  EXPECT_EQ(fs::file_size(file_), oversized.size());

  fs::remove(file_);
  // A FIFO in the store's place is neither read nor replaced.
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  EXPECT_FALSE(registry.open_key("Software\\A"));
  EXPECT_FALSE(registry.create_key("Software\\A"));
  EXPECT_TRUE(fs::is_fifo(file_));

  fs::remove(file_);
  fs::create_directory(file_);
  const ScopedNotice notice;
  // A directory in the store's place refuses the write and names the store once.
  EXPECT_FALSE(registry.create_key("Software\\A"));
  EXPECT_EQ(notices, std::vector<std::string>{file_.string()});
}

TEST_F(RegistryTest, WritesFailWhenTheStoreDirectoryCannotBeMade) {
  std::ofstream(directory_ / "plain_file") << "x";
  // The store's parent is a plain file, so its folder cannot be created, and both create and open
  // fail.
  Registry registry(directory_ / "plain_file" / "registry.ini");
  EXPECT_FALSE(registry.create_key(port_key));
  EXPECT_FALSE(registry.open_key(port_key));
}

}  // namespace
}  // namespace vx::platform
