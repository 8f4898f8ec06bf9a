#include "tracker/correlation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::tracker {
namespace {

using Values = std::vector<std::int32_t>;

TEST(CrossCorrelation, SumsWorkedByHand) {
    struct Case {
        Values a;
        Values b;
        std::vector<double> c;
    };
    const Case cases[] = {
        // 1*4 + 2*5 + 3*6, 1*5 + 2*6 + 3*7, 1*6 + 2*7, 1*7: b is 0 past its end.
        {{1, 2, 3}, {4, 5, 6, 7}, {32, 38, 20, 7}},
        {{3}, {5}, {15}},
        {{1, 1}, {2}, {2, 0, 0}},
        {{-65535, 65535}, {65535, -65535, 65535}, {-2.0 * 65535 * 65535, 2.0 * 65535 * 65535}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = CrossCorrelation(c.a, c.b, c.c.size() - 1);
        ASSERT_EQ(got.size(), c.c.size());
        for (std::size_t lag = 0; lag < got.size(); ++lag) {
            SCOPED_TRACE(testing::Message() << "lag " << lag);
            EXPECT_NEAR(got[lag], c.c[lag], 1e-6);
        }
    }
}

// Frames of -65,535..65,535 from the minimal standard generator.
Values RandomValues(std::size_t count, std::minstd_rand& engine) {
    Values run(count);
    for (std::int32_t& f : run) {
        f = static_cast<std::int32_t>(engine() % 131071) - 65535;
    }
    return run;
}

TEST(CrossCorrelation, AgreesWithTheSumsAtTheLargestSizes) {
    // The sizes the pitch measure uses: 2048 frames against 4096, lags to 2048;
    // and a b longer than the lags reach, whose far frames must not wrap round.
    std::minstd_rand engine;
    struct Case {
        std::size_t a;
        std::size_t b;
        std::size_t maxLag;
    };
    const Case cases[] = {
        {2048, 4096, 2048}, {2048, 4096, 2047}, {1000, 2000, 1000}, {700, 10000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " against " << c.b << " to " << c.maxLag);
        const Values a = RandomValues(c.a, engine);
        const Values b = RandomValues(c.b, engine);
        const std::vector<double> got = CrossCorrelation(a, b, c.maxLag);
        ASSERT_EQ(got.size(), c.maxLag + 1);
        double worst = 0; // the largest error against the sum of |a[i] b[i + lag]|
        for (std::size_t lag = 0; lag <= c.maxLag; ++lag) {
            std::int64_t sum = 0;
            double magnitude = 0;
            for (std::size_t i = 0; i < a.size() && i + lag < b.size(); ++i) {
                const std::int64_t product = std::int64_t{a[i]} * b[i + lag];
                sum += product;
                magnitude += std::abs(static_cast<double>(product));
            }
            worst = std::max(worst, std::abs(got[lag] - static_cast<double>(sum)) / magnitude);
        }
        EXPECT_LT(worst, 1e-13);
    }
}

} // namespace
} // namespace kovax::tracker
