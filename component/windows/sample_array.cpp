#include "component/windows/sample_array.hpp"

#include <oleauto.h>

#include <cstdint>

namespace spectrel2::windows {

std::optional<SampleArray> SamplesOf(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1 || !array->pvData) return std::nullopt;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_I2) return std::nullopt;
    // A descriptor that claims VT_I2 with other element sizes is no block either.
    if (SafeArrayGetElemsize(array) != sizeof(int16_t)) return std::nullopt;
    const SAFEARRAYBOUND& bound = array->rgsabound[0];
    return SampleArray{bound.lLbound, {static_cast<const int16_t*>(array->pvData), bound.cElements}};
}

}  // namespace spectrel2::windows
