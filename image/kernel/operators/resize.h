// The weights and the boolean threshold of the resize operator's weighted
// methods (bilinear, cubic B-spline, cubic convolution).
#pragma once

#include <cstdint>

// The two (bilinear) or four x or y weights, in 1/256, of the taps i, i + 1
// or i - 1 ... i + 2 for the fraction f.
void imgBilinearWeights(double f, std::int32_t w[4]);
void imgBSplineWeights(double f, std::int32_t w[4]);
void imgCubicWeights(double f, std::int32_t w[4]);

// The threshold of the boolean weighted methods (at least 1) for the x and
// y ratios, shaped by "morphologicalOperation" and "thresholdRamp".
double imgBilevelThreshold(std::int32_t interpolation, std::int32_t morphologicalOperation, std::int32_t thresholdRamp,
                           long double rx, long double ry);
