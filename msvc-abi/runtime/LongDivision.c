/* The 64-bit division helpers MSVC's compilers call on x86: both operands
 * on the stack, the callee removes them (16 bytes), the result in EDX:EAX.
 * The arithmetic is shift and subtract on the halves, since dividing 64-bit
 * values here would call these very functions. */
typedef unsigned long long u64;
typedef long long i64;

static u64 divide(u64 dividend, u64 divisor, u64* remainder)
{
    u64 quotient = 0;
    u64 rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((dividend >> bit) & 1u);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= (u64)1 << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

static u64 magnitude(i64 value)
{
    return value < 0 ? (u64)0 - (u64)value : (u64)value;
}

u64 __stdcall tarn_aulldiv(u64 dividend, u64 divisor)
{
    u64 rest;
    return divide(dividend, divisor, &rest);
}

u64 __stdcall tarn_aullrem(u64 dividend, u64 divisor)
{
    u64 rest;
    divide(dividend, divisor, &rest);
    return rest;
}

i64 __stdcall tarn_alldiv(i64 dividend, i64 divisor)
{
    u64 rest;
    const u64 quotient = divide(magnitude(dividend), magnitude(divisor), &rest);
    return (dividend < 0) != (divisor < 0) ? (i64)((u64)0 - quotient) : (i64)quotient;
}

i64 __stdcall tarn_allrem(i64 dividend, i64 divisor)
{
    u64 rest;
    divide(magnitude(dividend), magnitude(divisor), &rest);
    return dividend < 0 ? (i64)((u64)0 - rest) : (i64)rest;
}

/* The names the compiler calls carry no @16. */
__asm__(".globl __aulldiv\n.set __aulldiv, _tarn_aulldiv@16\n"
        ".globl __aullrem\n.set __aullrem, _tarn_aullrem@16\n"
        ".globl __alldiv\n.set __alldiv, _tarn_alldiv@16\n"
        ".globl __allrem\n.set __allrem, _tarn_allrem@16");
