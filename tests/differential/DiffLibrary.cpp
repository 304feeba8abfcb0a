// The library the differential plugins need: one function and one datum,
// both at the version TARN_2, and an older name at TARN_1, so that damage to
// a symbol's binding, type, version or hash chain lands on a name a plugin
// imports.

extern "C" {
__attribute__((visibility("default"))) int tarnDiffFunction()
{
    return 5;
}
__attribute__((visibility("default"))) int tarnDiffData = 3;
__attribute__((visibility("default"))) int tarnDiffOld()
{
    return 1;
}
}
