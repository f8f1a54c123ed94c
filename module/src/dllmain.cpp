// The Windows entry routine. Everything the module needs is made by static
// initialisation (before process attach) and destroyed by static destruction
// (after process detach), so there is nothing to do here: the ideal DllMain
// is an empty stub.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
