// Windows' loader as the judge of one file, one judge a process:
//   differential-judge load FILE
// LoadLibrary, then every import of the loaded file checked for its binding:
// Wine binds an import its DLL lacks to a placeholder where Windows refuses
// the DLL, so an import is bound only where its address is the one its DLL
// gives for it, or, for a name the DLL's own search misses but the hint
// found, an address inside a loaded module (a placeholder lies in none).
// Delay-loaded imports are bound at their first call, not at load.
// Prints "loaded" (exit 0) or "refused: <the loader's words>" (exit 1).

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int refused(const char* words)
{
    std::printf("refused: %s\n", words);
    return 1;
}

bool insideAModule(const void* address)
{
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &module) != 0;
}

int checkImports(const BYTE* base)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return 0;
    char words[512];
    for (const auto* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         d->Name != 0; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        HMODULE from = GetModuleHandleA(dll);
        if (from == nullptr) {
            std::snprintf(words, sizeof words, "%s is not loaded", dll);
            return refused(words);
        }
        const auto* lookup = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        const auto* bound = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; lookup->u1.AddressOfData != 0; ++lookup, ++bound) {
            const auto* address = reinterpret_cast<const void*>(bound->u1.Function);
            FARPROC expected = nullptr;
            char what[300];
            if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal)) {
                const auto ordinal = unsigned(IMAGE_ORDINAL(lookup->u1.Ordinal));
                expected = GetProcAddress(from, MAKEINTRESOURCEA(ordinal));
                std::snprintf(what, sizeof what, "ordinal %u", ordinal);
            } else {
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + lookup->u1.AddressOfData);
                const char* name = reinterpret_cast<const char*>(byName->Name);
                expected = GetProcAddress(from, name);
                std::snprintf(what, sizeof what, "%s", name);
            }
            const bool isBound = expected != nullptr
                                     ? address == reinterpret_cast<const void*>(expected)
                                     : insideAModule(address);
            if (!isBound) {
                std::snprintf(words, sizeof words,
                              "%s of %s is not bound (Windows refuses the DLL: the specified "
                              "procedure could not be found)",
                              what, dll);
                return refused(words);
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "load") != 0) {
        std::fprintf(stderr, "usage: differential-judge load FILE\n");
        return 2;
    }
    // A refusal is answered here, not in a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(argv[2]);
    if (module == nullptr) {
        char words[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       GetLastError(), 0, words, sizeof words, nullptr);
        return refused(words);
    }
    if (checkImports(reinterpret_cast<const BYTE*>(module)) != 0)
        return 1;
    std::printf("loaded\n");
    return 0;
}
