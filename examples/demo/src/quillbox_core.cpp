// quillbox-core.dll: the shared library the demo installs into the system
// folder. Its file version decides whether an install replaces it.
#include <windows.h>

#include "qb_version.h"

extern "C" __declspec(dllexport) const wchar_t* QuillboxCoreVersion() { return QB_VERSION_TEXT_W; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
