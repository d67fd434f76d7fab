#include "python/text_forms.h"

namespace tormo::arch {

std::ostream& operator<<(std::ostream& out, const Register& reg) {
    return out << "Register(" << reg.name() << ")";
}

}  // namespace tormo::arch
