#pragma once

// The names of the common library (common/) that text's code uses as its own.

#include "ascii_case.h"
#include "code_page.h"
#include "shown_name.h"

namespace text {

using dostools::all_code_pages;
using dostools::CaseMap;
using dostools::code_page_numbers;
using dostools::CodePage;
using dostools::default_code_page;
using dostools::equals_ignoring_case;
using dostools::find_code_page;
using dostools::is_lower_case;
using dostools::is_upper_case;
using dostools::kCaseDistance;
using dostools::kDefaultCodePage;
using dostools::shown_name;
using dostools::upper_case;

}  // namespace text
