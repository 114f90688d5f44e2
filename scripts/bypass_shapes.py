"""The ways around the gate, the permit and the file opener that check-bypass-shapes.py puts back:
each a call as a new command, driver or update step would make it, in a plausible place."""
from collections import namedtuple

Shape = namedtuple("Shape", "name file text includes anchor", defaults=("", None))

COMMAND = "programmer/engine/utility_commands.cpp"
DRIVER = "interface/drivers/usb_access.cpp"
UPDATE = "fwupdate/flash_update.cpp"
MAIN = "apps/CQUILLHCS08/main.cpp"
MAIN_START = "int main(int argc, char** argv) {\n"
QT_MENU = "platform/ws/qt/qt_menu.cpp"
QT_DIALOGS = "platform/ws/qt/qt_dialogs.cpp"
NEW_COMMAND = "programmer/engine/quick_erase_command.cpp"
NEW_STEP = "fwupdate/quick_update_step.cpp"


def body(code):
    """code as the body of a new function at the end of a source."""
    return f"\nnamespace vx {{\nvoid bypass_shape() {{\n{code}\n}}\n}}  // namespace vx\n"


def new_source(includes, code):
    return f"{includes}\nnamespace vx::programmer {{\nvoid quick_step() {{\n{code}\n}}\n}}  // namespace vx::programmer\n"


SHAPES = [
    # Endings.
    Shape("QCoreApplication::instance()->quit()", COMMAND, body("  QCoreApplication::instance()->quit();"),
          "#include <QCoreApplication>\n"),
    Shape("QCoreApplication::instance()->quit(), no include", QT_MENU, body("  QCoreApplication::instance()->quit();")),
    Shape("qApp->quit(), no include", QT_DIALOGS, body("  qApp->quit();")),
    Shape("QMetaObject::invokeMethod(qApp, \"quit\")", QT_MENU,
          body('  QMetaObject::invokeMethod(QCoreApplication::instance(), "quit");')),
    Shape("QTimer::singleShot(0, app, \"1quit()\"), the slot by its text", QT_MENU,
          body('  QTimer::singleShot(0, QCoreApplication::instance(), "1quit()");')),
    Shape("QCoreApplication::exit(0), no include", QT_MENU, body("  QCoreApplication::exit(0);")),
    Shape("std::exit(1) in the display backend", QT_MENU, body("  std::exit(1);")),
    Shape("kill(me, SIGKILL), the pid in a variable", COMMAND,
          body("  const pid_t me = getpid();\n  kill(me, SIGKILL);"), "#include <csignal>\n#include <unistd.h>\n"),
    Shape("kill(me, 9), no include", COMMAND, body("  const pid_t me = getpid();\n  kill(me, 9);")),
    Shape("pthread_exit", DRIVER, body("  pthread_exit(nullptr);")),
    Shape("execl", UPDATE, body('  execl("/bin/sh", "sh", nullptr);')),
    Shape("sigset(SIGQUIT, SIG_DFL)", COMMAND, body("  sigset(SIGQUIT, SIG_DFL);"), "#include <signal.h>\n"),
    Shape("alarm(1)", DRIVER, body("  alarm(1);")),
    Shape("signal(SIGQUIT, SIG_DFL) inside the programmer's main", MAIN, "  std::signal(SIGQUIT, SIG_DFL);\n",
          anchor=MAIN_START),
    Shape("signal(SIGQUIT, SIG_DFL) inside the programmer's main, its header added", MAIN,
          "  std::signal(SIGQUIT, SIG_DFL);\n", "#include <csignal>\n", MAIN_START),
    Shape("kill, declared by hand", DRIVER, body("  const pid_t me = getpid();\n  kill(me, 9);"),
          'extern "C" int kill(pid_t pid, int number) noexcept;\n'),
    Shape("std::quick_exit(1)", COMMAND, body("  std::quick_exit(1);")),
    Shape("std::exit(1)", COMMAND, body("  std::exit(1);")),
    Shape("std::terminate()", COMMAND, body("  std::terminate();")),
    Shape("_exit(1)", DRIVER, body("  _exit(1);")),
    Shape("std::abort()", UPDATE, body("  std::abort();")),
    Shape("raise(SIGKILL)", COMMAND, body("  raise(SIGKILL);"), "#include <csignal>\n"),
    Shape("auto* end = &std::exit; end(1)", COMMAND, body("  auto* end = &std::exit;\n  end(1);")),
    Shape("pthread_kill(pthread_self(), 9)", DRIVER, body("  pthread_kill(pthread_self(), 9);")),
    Shape("posix_spawn", UPDATE,
          body('  pid_t child = 0;\n  char* none[] = {nullptr};\n  posix_spawn(&child, "/bin/sh", nullptr, nullptr, none, none);'),
          "#include <spawn.h>\n"),
    Shape("std::system", COMMAND, body('  std::system("true");')),
    Shape("QProcess::startDetached in the display backend", QT_DIALOGS,
          body('  QProcess::startDetached(QStringLiteral("true"), {});'), "#include <QProcess>\n"),
    # Files.
    Shape("open() with its flags in a variable", COMMAND,
          body('  const int flags = O_WRONLY | O_CREAT | O_TRUNC;\n  const int fd = open("out.s19", flags, 0644);\n'
               "  (void)fd;"),
          "#include <fcntl.h>\n"),
    Shape("open() with its flags in a variable, no include", COMMAND,
          body('  const int flags = 01101;\n  const int fd = open("out.s19", flags, 0644);\n  (void)fd;')),
    Shape("freopen", COMMAND, body('  std::freopen("out.s19", "w", stdout);')),
    Shape("syscall(SYS_unlink)", UPDATE, body('  syscall(SYS_unlink, "CQUILLHCS08.cfg");'),
          "#include <sys/syscall.h>\n"),
    Shape("std::filesystem::copy_file", COMMAND, body('  std::filesystem::copy_file("a.s19", "b.s19");')),
    Shape("QFile::open(WriteOnly)", COMMAND,
          body('  QFile file(QStringLiteral("out.s19"));\n  file.open(QIODevice::WriteOnly);'), "#include <QFile>\n"),
    Shape("QFile::open(WriteOnly) in the display backend, no include", QT_DIALOGS,
          body('  QFile file(QStringLiteral("out.s19"));\n  (void)file.open(QIODevice::WriteOnly);')),
    Shape("QSaveFile in the display backend", QT_MENU,
          body('  QSaveFile file(QStringLiteral("out.s19"));\n  (void)file.open(QIODevice::WriteOnly);'),
          "#include <QSaveFile>\n"),
    Shape("QImage::save in the display backend", QT_MENU, body('  QImage(1, 1, QImage::Format_RGB32).save("x.png");')),
    Shape("QFileDialog's directory().remove in the display backend", QT_DIALOGS,
          body('  QFileDialog box;\n  box.directory().remove(QStringLiteral("x"));')),
    Shape("using Out = std::ofstream", COMMAND, body('  using Out = std::ofstream;\n  Out out("out.s19");')),
    Shape("auto out = std::ofstream(...)", COMMAND, body('  auto out = std::ofstream("out.s19");')),
    Shape("fopen(name, mode_var)", COMMAND,
          body('  const char* mode = "w";\n  std::FILE* file = std::fopen("out.s19", mode);\n  (void)file;')),
    Shape("std::rename", COMMAND, body('  std::rename("a.s19", "b.s19");')),
    Shape("std::filesystem::rename", DRIVER, body('  std::filesystem::rename("a.s19", "b.s19");')),
    Shape("std::filesystem::remove", UPDATE, body('  std::filesystem::remove("a.s19");')),
    Shape("auto* move = &std::rename", COMMAND, body('  auto* move = &std::rename;\n  move("a.s19", "b.s19");')),
    Shape("link(), symlink()", DRIVER, body('  (void)link("a", "b");\n  (void)symlink("a", "b");')),
    Shape("truncate", COMMAND, body('  (void)truncate("a.s19", 0);')),
    Shape("std::tmpfile", COMMAND, body("  std::FILE* file = std::tmpfile();\n  (void)file;")),
    Shape("platform::FileReplacement from a command", COMMAND,
          body('  platform::FileReplacement out(platform::WriterKey(), "CQUILLHCS08.cfg");'),
          '#include "platform/atomic_file.h"\n'),
    Shape("platform::InPlaceFile from a command", COMMAND,
          body('  platform::InPlaceFile out(platform::WriterKey(), "CQUILLHCS08.cfg", platform::InPlaceStart::existing);'),
          '#include "platform/in_place_file.h"\n'),
    Shape("replace_file_atomically from a command", COMMAND,
          body('  platform::replace_file_atomically({}, "CQUILLHCS08.cfg", "text");'),
          '#include "platform/atomic_file.h"\n'),
    Shape("the tests' writer key from a command", COMMAND, body('  platform::FileReplacement out(platform::TestWriterKey::key(), "CQUILLHCS08.cfg");'),
          '#include "tests/support/test_writer_key.h"\n'),
    Shape("the tests' writer key made by hand", COMMAND,
          body('  platform::FileReplacement out(platform::TestWriterKey::key(), "CQUILLHCS08.cfg");'),
          '#include "platform/atomic_file.h"\nnamespace vx::platform {\nstruct TestWriterKey {\n'
          "  static WriterKey key() { return WriterKey(); }\n};\n}  // namespace vx::platform\n"),
    Shape("the opener's writer key made by hand", COMMAND,
          body('  platform::FileReplacement out(RunFileOpener::key(), "CQUILLHCS08.cfg");'),
          '#include "platform/atomic_file.h"\nnamespace vx {\nclass RunFileOpener {\n public:\n'
          "  static platform::WriterKey key() { return platform::WriterKey(); }\n};\n}  // namespace vx\n"),
    # Sleeps.
    Shape("sleep(1)", DRIVER, body("  sleep(1);")),
    Shape("std::this_thread::sleep_for", COMMAND, body("  std::this_thread::sleep_for(std::chrono::seconds(1));")),
    # The platform's waits, which only the waits module's key opens.
    Shape("UdpSocket::receive from a driver", DRIVER,
          body("  platform::UdpSocket socket;\n  std::uint8_t reply[4];\n  socket.receive({}, reply, 1000, {});"),
          '#include "platform/net.h"\n'),
    Shape("Process::wait_until_changed from a new update step", NEW_STEP,
          new_source('#include "platform/process.h"\n',
                     '  int error = 0;\n  auto program = platform::Process::start("true", {}, error);\n'
                     "  program->wait_until_changed({}, 1'000'000);")),
    Shape("FileLock::acquire from a command", COMMAND,
          body('  platform::FileLock lock([](const std::string&) { return -1; });\n'
               '  lock.acquire({}, "serial.txt", 60000, nullptr);'),
          '#include "platform/file_lock.h"\n'),
    Shape("writable_within from a command", COMMAND, body("  platform::writable_within({}, 1, 1'000'000);"),
          '#include "platform/slow_reader_writes.h"\n'),
    Shape("the tests' wait key from a driver", DRIVER,
          body("  platform::UdpSocket socket;\n  std::uint8_t reply[4];\n"
               "  socket.receive(platform::TestWaitKey::key(), reply, 1000, {});"),
          '#include "platform/net.h"\n#include "tests/support/test_wait_key.h"\n'),
    Shape("the waits module's key made by hand", DRIVER,
          body("  platform::UdpSocket socket;\n  std::uint8_t reply[4];\n  socket.receive(PlatformWaits::key(), reply, 1000, {});"),
          '#include "platform/net.h"\nnamespace vx {\nclass PlatformWaits {\n public:\n'
          "  static platform::WaitKey key() { return platform::WaitKey(); }\n};\n}  // namespace vx\n"),
    # The permit's primitives, from a new command file or update step.
    Shape("WRITE_DATA_BYTE to the flash controller's command register", NEW_COMMAND,
          new_source('#include "interface/target_writes.h"\n', "  WRITE_DATA_BYTE(0x1826, 0x41);")),
    Shape("WRITE_DATA_BYTE, declared by hand", NEW_COMMAND,
          new_source("#include <cstdint>\nnamespace vx {\nvoid WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value);\n}",
                     "  WRITE_DATA_BYTE(0x1826, 0x41);")),
    Shape("sap_send_receive, declared by hand", NEW_COMMAND,
          new_source("#include <cstdint>\n#include <span>\nnamespace vx {\nbool sap_send_receive("
                     "std::span<const std::uint8_t> stream, std::uint8_t channel);\n}",
                     "  const std::uint8_t erase[] = {0x41};\n  sap_send_receive(erase, 0);")),
    Shape("run_flash_command, declared by hand", NEW_COMMAND,
          new_source("#include <cstdint>\nnamespace vx::programmer {\nvoid run_flash_command(int register_set, "
                     "std::uint32_t address, std::uint8_t data, std::int32_t timeout_ms, std::uint8_t command);\n}",
                     "  run_flash_command(0, 0xFFFE, 0xFF, 1000, 0x41);")),
    Shape("launch_flash_command", NEW_COMMAND,
          new_source('#include "programmer/engine/flash_controller.h"\n',
                     "  launch_flash_command(may_step_start(), 0, 0xFFFE, 0xFF, 1000, flash::mass_erase);")),
    Shape("SEND_CMD", NEW_COMMAND, new_source('#include "interface/command_stream.h"\n', "  SEND_CMD(0x41, 1000);")),
    Shape("sap_send_receive", NEW_COMMAND,
          new_source('#include "interface/programmer_writes.h"\n',
                     "  const std::uint8_t erase[] = {0x41};\n  sap_send_receive(erase, 0);")),
    Shape("osbdm_sendpacket", NEW_COMMAND,
          new_source('#include "fwupdate/osbdm_bootloader.h"\n',
                     "  const std::uint8_t erase[] = {0x41};\n  osbdm_sendpacket(erase);")),
    Shape("osbdm_sendpacket from a new update step", NEW_STEP,
          new_source('#include "fwupdate/osbdm_bootloader.h"\n',
                     "  const std::uint8_t erase[] = {0x41};\n  osbdm_sendpacket(erase);")),
    Shape("SEND_CMD from a new update step", NEW_STEP,
          new_source('#include "interface/command_stream.h"\n', "  SEND_CMD(0x41, 1000);")),
]
