// Placeholder until the server front end lands.
namespace quillet::lsp { int placeholder() { return 0; } }
