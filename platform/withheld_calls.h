#pragma once

// Forced into every source of the programs outside platform/ (-include, vx_withheld_calls in the
// top CMakeLists.txt) and, through ws/qt/qt_withheld_calls.h, into the display backend's. The C and
// C++ libraries declare these in headers every source reaches (<string> brings <cstdio>, <cstdlib>,
// <pthread.h> and <unistd.h>); each ends the process or a thread, runs another program, sets the
// alarm, opens, links or removes a file behind the openers, or sleeps, spins or waits with a limit
// outside the waits. Their headers come first, then the names are poisoned: a use after is an
// error, however it is spelled. platform/ keeps them behind its own functions.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <thread>

#pragma GCC poison pthread_exit pthread_cancel pthread_cond_timedwait
#pragma GCC poison execl execle execlp execv execve execvp execvpe fexecve fork vfork popen system
#pragma GCC poison syscall freopen tmpfile unlink unlinkat rmdir mkstemp mkostemp mkstemps mkdtemp tmpnam tempnam
#pragma GCC poison linkat symlink symlinkat rename renameat renameat2
#pragma GCC poison filebuf basic_filebuf
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
#pragma GCC poison select pselect sched_yield yield try_lock_for try_lock_until try_acquire_for try_acquire_until
#pragma GCC poison pthread_timedjoin_np pthread_clockjoin_np pthread_mutex_timedlock pthread_mutex_clocklock
#pragma GCC poison pthread_rwlock_timedrdlock pthread_rwlock_timedwrlock pthread_rwlock_clockrdlock
#pragma GCC poison pthread_rwlock_clockwrlock pthread_cond_clockwait
#pragma GCC poison ofstream basic_ofstream fstream basic_fstream
#pragma GCC poison copy_file copy_symlink create_symlink create_hard_link create_directory_symlink resize_file
#pragma GCC poison remove_all

// The clock's sleeps, spins and timed waits are the waits module's own (foundation/run_waits.h):
// platform/clock.h does not compile elsewhere; the time is read through platform/clock_readings.h.
#ifndef VX_WAITS_MODULE
#pragma GCC poison sleep_microseconds spin wait_step wait_readable
#endif

// The process ends at its gate (foundation/run_control.h). The watchdog's alarm, an ending at once
// and the signals sent and handled are the signals module's own (their headers are gated too).
#pragma GCC poison exit quick_exit at_quick_exit _Exit abort
#ifndef VX_SIGNALS_MODULE
#pragma GCC poison alarm ualarm setitimer _exit
#pragma GCC poison kill killpg tgkill sigqueue pthread_kill sigaction sigset sigprocmask pthread_sigmask
#pragma GCC poison sigsuspend sigwait sigwaitinfo sigtimedwait signalfd sighold sigrelse sigignore sigpause
#pragma GCC poison bsd_signal sysv_signal ssignal gsignal
#endif
