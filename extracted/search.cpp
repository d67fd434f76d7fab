/*
 * Compares type and effect first, then just the members that type uses, so two address criteria
 * differing only in pattern are equal.
 */
#include "extracted/search.h"

namespace tormo::extracted {

bool operator==(const criterion& a, const criterion& b) {
    if (a.type != b.type || a.effect != b.effect) return false;
    switch (a.type) {
        case criterion_type::symbol:
        case criterion_type::binary:
            return a.accuracy == b.accuracy && a.case_sensitive == b.case_sensitive && a.pattern == b.pattern;
        case criterion_type::address: return a.address == b.address;
    }
    return false;
}

}  // namespace tormo::extracted
