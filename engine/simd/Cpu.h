// The widest vectors this processor runs, asked of it once, for the byte
// scans that have a path for each (line breaks, the common UTF-8 run,
// escaping). x86 only; elsewhere there is nothing to ask.
#pragma once

namespace verbalint::simd {

enum class Wide { kSse2, kAvx2, kAvx512Bw };

#if defined(__x86_64__) || defined(__i386__)
inline Wide WidestHere()
{
    static const Wide wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") ? Wide::kAvx512Bw
                                                    : __builtin_cpu_supports("avx2")   ? Wide::kAvx2
                                                                                       : Wide::kSse2);
    return wide;
}
#endif

}  // namespace verbalint::simd
