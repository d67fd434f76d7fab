"""Prototypes: the types the parser knows, with their canonical form and size; a translation
unit may add typedefs."""

PROTOTYPE_TYPES = {
    "void": ("void", 0),
    "char": ("char", 1),
    "short": ("short", 2),
    "int": ("int", 4),
    "long": ("long", 8),
    "unsigned char": ("unsigned char", 1),
    "unsigned int": ("unsigned int", 4),
    "unsigned long": ("unsigned long", 8),
    "size_t": ("unsigned long", 8),
    "uint32_t": ("unsigned int", 4),
    "uint64_t": ("unsigned long", 8),
}
POINTER_SIZE = 8
