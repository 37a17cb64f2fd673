#pragma once

namespace mergeloom {

inline constexpr const char* kVersion = "1.0.0";

}  // namespace mergeloom
