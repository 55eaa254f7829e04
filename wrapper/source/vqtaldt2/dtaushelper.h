// The support layer of the bank formats: character sets, fixed-width fields, value checks and the
// invalid-value error. The components include this one header.
#pragma once

#include "dtaushelper_charsets.h"
#include "dtaushelper_checks.h"
#include "dtaushelper_fields.h"
#include "dtaushelper_invalidvalue.h"
