/* Microsoft's math.h gives every function a long double form (long double
 * is double in MSVC's ABI) and has erfcf and nexttowardf; Wine's has none of
 * them, and libc++'s <cmath> names them all ("no member named 'acosl' in the
 * global namespace"). */
#ifndef TARN_MSVC_ABI_MATH_H
#define TARN_MSVC_ABI_MATH_H
#include_next <math.h>

/* The C runtime exports erfc, which Wine's header leaves out. */
_ACRTIMP double __cdecl erfc(double);

/* The pattern for the wrappers below: the cast to double loses nothing where both types share one
   format, and it selects the double function whatever overloads are in scope. Being static, each
   file that includes the header has its own copy, so the linker sees no duplicates. */
static __inline long double acosl(long double x)
{
    return acos((double)x);
}
static __inline long double asinl(long double x)
{
    return asin((double)x);
}
static __inline long double atanl(long double x)
{
    return atan((double)x);
}
static __inline long double ceill(long double x)
{
    return ceil((double)x);
}
static __inline long double cosl(long double x)
{
    return cos((double)x);
}
static __inline long double coshl(long double x)
{
    return cosh((double)x);
}
static __inline long double expl(long double x)
{
    return exp((double)x);
}
static __inline long double fabsl(long double x)
{
    return fabs((double)x);
}
static __inline long double floorl(long double x)
{
    return floor((double)x);
}
static __inline long double logl(long double x)
{
    return log((double)x);
}
static __inline long double log10l(long double x)
{
    return log10((double)x);
}
static __inline long double sinl(long double x)
{
    return sin((double)x);
}
static __inline long double sinhl(long double x)
{
    return sinh((double)x);
}
static __inline long double sqrtl(long double x)
{
    return sqrt((double)x);
}
static __inline long double tanl(long double x)
{
    return tan((double)x);
}
static __inline long double tanhl(long double x)
{
    return tanh((double)x);
}
static __inline long double acoshl(long double x)
{
    return acosh((double)x);
}
static __inline long double asinhl(long double x)
{
    return asinh((double)x);
}
static __inline long double atanhl(long double x)
{
    return atanh((double)x);
}
static __inline long double cbrtl(long double x)
{
    return cbrt((double)x);
}
static __inline long double erfl(long double x)
{
    return erf((double)x);
}
/* Calls erfc rather than taking 1 - erf: at x = 6 erf rounds to 1 and the difference would be 0,
   while erfc is about 2.15e-17. */
static __inline long double erfcl(long double x)
{
    return erfc((double)x);
}
static __inline long double exp2l(long double x)
{
    return exp2((double)x);
}
/* Keeps tiny results that exp(x) - 1 would lose: for x = 1e-20 that difference is 0, expm1 gives
   1e-20. log1pl does the same for log(1 + x). */
static __inline long double expm1l(long double x)
{
    return expm1((double)x);
}
static __inline long double lgammal(long double x)
{
    return lgamma((double)x);
}
static __inline long double log1pl(long double x)
{
    return log1p((double)x);
}
static __inline long double log2l(long double x)
{
    return log2((double)x);
}
static __inline long double logbl(long double x)
{
    return logb((double)x);
}
static __inline long double nearbyintl(long double x)
{
    return nearbyint((double)x);
}
static __inline long double tgammal(long double x)
{
    return tgamma((double)x);
}
/* The first argument is the ordinate, despite its name here: atan2l(1, 0) is pi/2. Swapping the
   two changes the angle. */
static __inline long double atan2l(long double x, long double y)
{
    return atan2((double)x, (double)y);
}
/* The result takes the sign of x: fmodl(5, 3) is 2. remainderl rounds the quotient to the nearest
   integer instead, so for 5 and 3 it gives -1. */
static __inline long double fmodl(long double x, long double y)
{
    return fmod((double)x, (double)y);
}
static __inline long double powl(long double x, long double y)
{
    return pow((double)x, (double)y);
}
static __inline long double fdiml(long double x, long double y)
{
    return fdim((double)x, (double)y);
}
static __inline long double fmaxl(long double x, long double y)
{
    return fmax((double)x, (double)y);
}
static __inline long double fminl(long double x, long double y)
{
    return fmin((double)x, (double)y);
}
static __inline long double hypotl(long double x, long double y)
{
    return hypot((double)x, (double)y);
}
static __inline long double nextafterl(long double x, long double y)
{
    return nextafter((double)x, (double)y);
}
static __inline long double remainderl(long double x, long double y)
{
    return remainder((double)x, (double)y);
}
/* Splits x into a fraction and a power of two: 8 gives 0.5 with *e = 4, and ldexpl(0.5, 4) puts it
   back together. */
static __inline long double frexpl(long double x, int* e)
{
    return frexp((double)x, e);
}
static __inline long double ldexpl(long double x, int e)
{
    return ldexp((double)x, e);
}
static __inline long double modfl(long double x, long double* i)
{
    /* A double* and a long double* are different types even when the formats agree, so modf writes
       to a local that is then copied. For -3.25, *i becomes -3 and -0.25 is returned. */
    double whole;
    const double fraction = modf((double)x, &whole);
    *i = whole;
    return fraction;
}
static __inline long double nexttowardl(long double x, long double y)
{
    /* nexttoward differs from nextafter just in its long double second argument, which makes no
       difference here. */
    return nextafter((double)x, (double)y);
}
static __inline long double remquol(long double x, long double y, int* q)
{
    return remquo((double)x, (double)y, q);
}
static __inline long double scalbnl(long double x, int e)
{
    return scalbn((double)x, e);
}
static __inline long double scalblnl(long double x, long e)
{
    return scalbln((double)x, e);
}
static __inline int ilogbl(long double x)
{
    return ilogb((double)x);
}
static __inline float erfcf(float x)
{
    /* Worked out in double and rounded to float once at the end. */
    return (float)erfc((double)x);
}
/* The float after x in y's direction; y is a double here. */
static __inline float nexttowardf(float x, long double y)
{
    /* Only a NaN differs from itself; the sum passes it on. */
    if (x != x || y != y)
        return x + (float)y;
    /* Returns y and not x, so that 0 towards -0 gives -0. */
    if ((long double)x == y)
        return (float)y;
    /* Steps towards an infinity, as y cast to float could round back to x: with x = 1 and y = 1 +
       1e-12 it would become 1, and nextafterf would not move. */
    return nextafterf(x, (long double)x < y ? __builtin_huge_valf() : -__builtin_huge_valf());
}

#endif
