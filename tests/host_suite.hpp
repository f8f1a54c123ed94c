// The library as a host sees it, on Linux and on Windows alike: loaded at
// run time (dlopen, or LoadLibrary under Wine), its exports called through
// plain function pointers with the host's own buffers, from threads that
// start together, and unloaded again. The suite over it is host_test.cpp;
// what only one system has is in module_host_test.cpp (Linux) and
// windows_host_test.cpp (Windows).
#ifndef VORNAK_TESTS_HOST_SUITE_HPP
#define VORNAK_TESTS_HOST_SUITE_HPP

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>

#  include <atomic>
#  include <thread>
#endif
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornak.h"

namespace vornak_test {

// The exports as a host declares them: WINAPI (stdcall) on 32-bit Windows.
#ifdef _WIN32
using Export = void(WINAPI*)(const char*, char*);
#else
using Export = void (*)(const char*, char*);
#endif
// The functions with sizes, as vornak.h declares them (WINAPI there too).
using SizedEncode = decltype(&vornak_encode);
using SizedDecode = decltype(&vornak_decode);

// One load of the library.
class HostLibrary {
 public:
#ifdef _WIN32
  static constexpr const char* kName = "vornak.dll";  // beside the test program
  bool Load() {
    return (handle_ = LoadLibraryA(kName)) != nullptr;
  }
  bool Unload() {
    return FreeLibrary(handle_) != 0;
  }
  // Whether the process still holds the library after it was unloaded.
  static bool StillLoaded() {
    return GetModuleHandleA(kName) != nullptr;
  }
  void* Find(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
  }
  HMODULE handle() const {
    return handle_;
  }
  static std::string LastError() {
    return "error " + std::to_string(GetLastError());
  }

 private:
  HMODULE handle_ = nullptr;
#else
  static constexpr const char* kName = VORNAK_MODULE_PATH;
  bool Load() {
    return (handle_ = dlopen(kName, RTLD_NOW | RTLD_LOCAL)) != nullptr;
  }
  bool Unload() {
    return dlclose(handle_) == 0;
  }
  static bool StillLoaded() {
    void* again = dlopen(kName, RTLD_NOW | RTLD_NOLOAD);
    if (again) dlclose(again);
    return again != nullptr;
  }
  void* Find(const char* name) const {
    return dlsym(handle_, name);
  }
  static std::string LastError() {
    const char* error = dlerror();
    return error ? error : "";
  }

 private:
  void* handle_ = nullptr;
#endif
};

// Runs body(i) for i = 0..count - 1, each on a thread of its own, all let go
// at once, and waits for them: thread-safe first calls are tested so.
#ifdef _WIN32
template <class Body>
struct TogetherJob {
  HANDLE start;
  Body* body;
  int index;
  static DWORD WINAPI Run(LPVOID argument) {
    TogetherJob& job = *static_cast<TogetherJob*>(argument);
    WaitForSingleObject(job.start, INFINITE);
    (*job.body)(job.index);
    return 0;
  }
};

template <class Body>
void RunTogether(int count, Body body) {
  const HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<TogetherJob<Body>> jobs;
  for (int i = 0; i < count; ++i) jobs.push_back({start, &body, i});
  std::vector<HANDLE> threads;
  for (auto& job : jobs) {
    threads.push_back(CreateThread(nullptr, 0, TogetherJob<Body>::Run, &job, 0, nullptr));
  }
  SetEvent(start);
  for (HANDLE thread : threads) {  // one at a time: a wait takes at most 64
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(start);
}
#else
template <class Body>
void RunTogether(int count, Body body) {
  std::vector<std::thread> threads;
  std::atomic_bool ready{false};
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      while (!ready.load()) std::this_thread::yield();
      body(i);
    });
  }
  ready = true;
  for (auto& thread : threads) thread.join();
}
#endif

// Loads a fresh copy of the library for every test, so that its tables and
// its threads' state start out empty each time, and checks on unloading that
// nothing pins it in the process.
class ModuleHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Load()) << HostLibrary::LastError();
    encode_ = reinterpret_cast<Export>(library_.Find("encode"));
    decode_ = reinterpret_cast<Export>(library_.Find("decode"));
    ASSERT_NE(encode_, nullptr);
    ASSERT_NE(decode_, nullptr);
    sized_encode_ = reinterpret_cast<SizedEncode>(library_.Find("vornak_encode"));
    sized_decode_ = reinterpret_cast<SizedDecode>(library_.Find("vornak_decode"));
    ASSERT_NE(sized_encode_, nullptr);
    ASSERT_NE(sized_decode_, nullptr);
  }

  void TearDown() override {
    ASSERT_TRUE(library_.Unload());
    EXPECT_FALSE(HostLibrary::StillLoaded());
  }

  std::string Encode(const std::string& text) {
    std::vector<char> out(2 * text.size() + 1, '\x7F');
    encode_(text.c_str(), out.data());
    return out.data();
  }

  std::string Decode(const std::string& text) {
    std::vector<char> out(text.size() + 1, '\x7F');
    decode_(text.c_str(), out.data());
    return out.data();
  }

  HostLibrary library_;
  Export encode_ = nullptr;
  Export decode_ = nullptr;
  SizedEncode sized_encode_ = nullptr;
  SizedDecode sized_decode_ = nullptr;
};

// Every byte value but NUL, in order.
inline std::string HighBytes() {
  std::string text;
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  return text;
}

}  // namespace vornak_test

#endif  // VORNAK_TESTS_HOST_SUITE_HPP
