// GoogleTest's Notification for MinGW's win32 thread model, which has no
// std::mutex or std::condition_variable: a manual-reset Windows event does
// the same. Forced into every file of the Windows build of GoogleTest, ahead
// of its own headers, which then leave theirs out (GTEST_HAS_NOTIFICATION_).
#ifndef VORNAK_GTEST_WIN32_THREADS_HPP
#define VORNAK_GTEST_WIN32_THREADS_HPP

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#endif  // VORNAK_GTEST_WIN32_THREADS_HPP
