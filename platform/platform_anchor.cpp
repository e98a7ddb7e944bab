// Keeps the platform library non-empty while its folders fill in.
namespace platform { int libraryAnchor = 0; }
