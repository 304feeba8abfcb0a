/* _chkstk (also _alloca_probe): a frame of EAX bytes or more touches each
 * of its pages in order, so that the guard page below the stack grows it
 * instead of being jumped over. Returns with ESP lowered by EAX, as MSVC's
 * own does (chkstk.asm). */
__declspec(naked) void __cdecl _chkstk(void)
{
    __asm {
        push ecx
            // The caller's stack top less the size, less the return address's
            // word, which moves there: after the ret, ESP is lowered by EAX.
        lea ecx, [esp + 4]
        sub ecx, eax
        sbb eax, eax
        not eax
        and ecx, eax
        mov eax, esp
        and eax, 0xfffff000
    probe:
        cmp ecx, eax
        jb next_page
        mov eax, ecx
        pop ecx
        xchg esp, eax
        mov eax, dword ptr [eax]
        mov dword ptr [esp], eax
        ret
    next_page:
        sub eax, 0x1000
        test dword ptr [eax], eax
        jmp probe
    }
}

__declspec(naked) void __cdecl _alloca_probe(void)
{
    __asm jmp _chkstk
}
