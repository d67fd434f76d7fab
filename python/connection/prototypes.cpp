// Prototype parsing: the server's parser turns a translation unit into its functions.
#include <string>

#include <boost/python/args.hpp>

#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"

namespace tormo::python {

network::prototypes::extracted::ParsedTranslationUnit TormoConnection::prototypes_parse(
    const std::string& translation_unit) {
    // Checked before anything is parsed, so an absent prototypes interface is reported as such and
    // not as an error in the text. The reference keeps the parser on the connection's own feature.
    auto& prototypes = require_feature(members_->prototypes, feature_absent::prototypes);
    return network::prototypes::parse_translation_unit(prototypes, translation_unit);
}

// Binds the last of the method groups. The single keyword allows translation_unit to be given by
// name.
void register_prototypes_parsing(ConnectionClass& cls) {
    defun(cls, "prototypes_parse",
          "Parse a translation unit\n\n"
          "@param translation_unit: Translation unit as a string.\n"
          "@returns the parsed translation unit as a ParsedTranslationUnit.\n"
          "@throws RuntimeError: if the prototypes interface is not available.\n",
          &TormoConnection::prototypes_parse, boost::python::arg("translation_unit"));
}

}  // namespace tormo::python
