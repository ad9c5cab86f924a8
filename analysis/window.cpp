#include "spectrel2/analysis.hpp"

#include <cstddef>

#include "analysis/analysis_tables.hpp"
#include "analysis/lanes.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {

using analysis::kLanes;

void ApplyWindow(std::span<float> buffer, int32_t type) {
    if (type < fftWindowWelch || type > fftWindowHamming) {
        return;
    }
    const std::size_t size = buffer.size();
    float* x = buffer.data();
    // The Bartlett centre is not weighted at all (not even by 1, which would
    // quieten a signalling NaN).
    const bool keepCentre = type == fftWindowBartlett && size > 0;
    const float centre = keepCentre ? x[size / 2] : 0.0f;
    if (const double* w = analysis::WindowWeights(type, size); w != nullptr) {
        // Tabled sizes are powers of two of at least 4: whole lanes.
        for (std::size_t i = 0; i < size; i += kLanes) {
            analysis::StoreFloats(x + i, analysis::Narrow(analysis::LoadDoubles(w + i) *
                                                          analysis::Widen(analysis::LoadFloats(x + i))));
        }
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            x[i] = static_cast<float>(analysis::WindowWeight(type, i, size) * static_cast<double>(x[i]));
        }
    }
    if (keepCentre) {
        x[size / 2] = centre;
    }
}

}  // namespace spectrel2
