// Builds without a compound-file library: every request says so.

#include "platform/compound_file.hpp"

namespace spectrel2::platform {

CompoundResult ReadCompoundStream(const std::string&, const std::string&, std::vector<std::byte>*) {
    return CompoundResult::Unavailable;
}

CompoundResult ReadCompoundStream(std::span<const std::byte>, const std::string&, std::vector<std::byte>*) {
    return CompoundResult::Unavailable;
}

CompoundResult WriteCompoundStream(const std::string&, const std::string&, std::span<const std::byte>) {
    return CompoundResult::Unavailable;
}

}  // namespace spectrel2::platform
