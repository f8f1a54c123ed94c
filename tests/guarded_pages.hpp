// Memory with no access on either side of a stretch, shared by the tests
// that call the kernels and the exports with buffers of exact sizes.
#ifndef VORNAK_GUARDED_PAGES_HPP
#define VORNAK_GUARDED_PAGES_HPP

#include <cstddef>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace Vornak::test {

// A read or a write outside the caller's buffers faults, whatever the code
// under test.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    inner_ = (size + page_ - 1) / page_ * page_;
    total_ = inner_ + 2 * page_;
#ifdef _WIN32
    base_ =
        static_cast<char*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    DWORD old;
    VirtualProtect(base_ + page_, inner_, PAGE_READWRITE, &old);
#else
    void* area = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = area == MAP_FAILED ? nullptr : static_cast<char*>(area);
    if (base_) mprotect(base_ + page_, inner_, PROT_READ | PROT_WRITE);
#endif
  }
  ~GuardedPages() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, total_);
#endif
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const {
    return base_ != nullptr;
  }
  // Where `size` bytes end right at the guard page after them.
  char* EndingAtGuard(std::size_t size) const {
    return base_ + page_ + inner_ - size;
  }
  // Where they begin right after the guard page before them.
  char* AfterGuard() const {
    return base_ + page_;
  }

 private:
  std::size_t page_ = 0, inner_ = 0, total_ = 0;
  char* base_ = nullptr;
};

}  // namespace Vornak::test

#endif  // VORNAK_GUARDED_PAGES_HPP
