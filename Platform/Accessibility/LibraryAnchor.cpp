// Keeps the library non-empty until it carries code of its own.
namespace corvaline {}
