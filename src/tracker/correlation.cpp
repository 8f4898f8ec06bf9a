#include "tracker/correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace kovax::tracker {
namespace {

using Complex = std::complex<double>;

// The product written out: the operator's checks for infinities and NaNs,
// which these finite values never take, cost a branch on every butterfly.
Complex Times(Complex x, Complex y) {
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

// The discrete Fourier transform of `x` in place, X[k] = sum x[j] w^(jk) with
// w = e^(-2 pi i / M), M = x.size() a power of two; `roots` holds w^k for
// k < M / 2. With `inverse`, w is conjugated and the 1/M left out. Radix 2:
// the values in bit-reversed order, then log2 M passes of butterflies.
void Transform(std::vector<Complex>& x, const std::vector<Complex>& roots, bool inverse) {
    const std::size_t m = x.size();
    for (std::size_t i = 1, j = 0; i < m; ++i) {
        std::size_t bit = m >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j |= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    for (std::size_t half = 1; half < m; half *= 2) {
        const std::size_t stride = m / (2 * half); // w^(stride k) is a root of 2 * half
        for (std::size_t k = 0; k < half; ++k) {
            const Complex root = inverse ? std::conj(roots[stride * k]) : roots[stride * k];
            for (std::size_t start = 0; start < m; start += 2 * half) {
                const Complex odd = Times(root, x[start + half + k]);
                x[start + half + k] = x[start + k] - odd;
                x[start + k] += odd;
            }
        }
    }
}

} // namespace

std::vector<double> CrossCorrelation(std::span<const std::int32_t> a,
                                     std::span<const std::int32_t> b, std::size_t maxLag) {
    // Past a.size() + maxLag no frame of b meets a frame of a; with M at least
    // that, no product wraps round the transform.
    b = b.first(std::min(b.size(), a.size() + maxLag));
    std::size_t m = 2;
    while (m < a.size() + maxLag) {
        m *= 2;
    }
    std::vector<Complex> roots(m / 2);
    for (std::size_t k = 0; k < roots.size(); ++k) {
        const double angle =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(m);
        roots[k] = Complex(std::cos(angle), std::sin(angle));
    }
    // Both real runs in one transform, a as the real part and b as the
    // imaginary: A[k] = (Z[k] + conj Z[-k]) / 2, B[k] = (Z[k] - conj Z[-k]) / 2i.
    std::vector<Complex> z(m);
    for (std::size_t i = 0; i < a.size(); ++i) {
        z[i].real(a[i]);
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        z[i].imag(b[i]);
    }
    Transform(z, roots, false);
    // The transform of c is conj(A[k]) B[k].
    std::vector<Complex> product(m);
    for (std::size_t k = 0; k < m; ++k) {
        const Complex zk = z[k];
        const Complex zm = std::conj(z[(m - k) % m]);
        const Complex ak = (zk + zm) * 0.5;
        const Complex bk = Times(zk - zm, Complex(0, -0.5));
        product[k] = Times(std::conj(ak), bk);
    }
    Transform(product, roots, true);
    std::vector<double> c(maxLag + 1);
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        c[lag] = product[lag].real() / static_cast<double>(m);
    }
    return c;
}

} // namespace kovax::tracker
