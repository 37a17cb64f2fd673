#pragma once

// The names of the common library (common/) that mergeloom's code uses as its own.

#include "ascii_case.h"
#include "code_page.h"
#include "shown_name.h"

namespace mergeloom {

using dostools::all_code_pages;
using dostools::code_page_numbers;
using dostools::CodePage;
using dostools::default_code_page;
using dostools::find_code_page;
using dostools::kDefaultCodePage;
using dostools::shown_name;
using dostools::Utf8Character;

// A host path in a message line, shown as every name is (dostools::shown_name).
inline constexpr auto& shown_path = dostools::shown_name;

}  // namespace mergeloom
