// The cross-correlation of two runs of frames, by fast Fourier transform:
// the sums behind the pitch measure cost O(M log M) instead of one
// multiply-add per frame and lag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::tracker {

// c[lag] = the sum over i of a[i] * b[i + lag], for lags 0..maxLag, where b
// is 0 past its end. Computed with one complex transform of M points and one
// inverse, M the smallest power of two from 2 that is at least a.size() +
// maxLag; in doubles, so each value is within 1e-13 of the sum of
// |a[i] * b[i + lag]| (under 5e-16 for 2048 values against 4096 of up to
// 65,535).
std::vector<double> CrossCorrelation(std::span<const std::int32_t> a,
                                     std::span<const std::int32_t> b, std::size_t maxLag);

} // namespace kovax::tracker
