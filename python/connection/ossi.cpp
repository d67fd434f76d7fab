// Operating-system information methods, in their order on the class: the feature methods
// stand between the classic services of the process, mappings and symbol contexts.
#include "python/connection/registration.h"

namespace tormo::python {

void register_ossi_services(ConnectionClass& cls) {
    register_ossi_thread_methods(cls);
    // Here: the current process, its mapping and the kernel mapping (classic services).
    register_ossi_feature_methods(cls);
    // Here: the current symbol context and the symbol context (classic services).
    register_ossi_executed_processes(cls);
}

}  // namespace tormo::python
