// Replacing a file's whole content for --fix without losing anything the file had: a save that
// landed after the file was read, the link it is reached through, its other names, its owner,
// mode, extended attributes and ACL.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillet::check {

struct ReplaceResult {
  /// The new content is in place (the file at `path`, or the file a symbolic link leads to).
  bool written = false;
  /// For the caller to print after the path: why nothing was written, or, with `written`, a
  /// problem after the new content was in place. Empty when all went well.
  std::string message;
};

struct ReplaceHooks {
  /// Called after the new content is complete beside the file and before the final check that
  /// the file is unchanged; tests use it to change the file at the last moment.
  std::function<void()> before_commit;
};

/// Replaces the content of the regular file `path` with `replacement`, provided the file still
/// holds exactly `expected` (the text it was read with).
///
/// - A symbolic link is followed: the file it leads to is replaced, the link stays as it is.
/// - A file with more than one hard link is refused: replacing it would give only this name the
///   new text, and writing into the shared inode could leave every name with a truncated file.
/// - A file without any write permission bit (or that this user may not write) is refused.
/// - The new content is written to a temporary file in the same folder, which gets the file's
///   owner, group, mode and every extended attribute (ACLs included) before it is synced and
///   renamed over the file; the folder is synced after the rename. When any of these cannot be
///   carried over the file is left alone.
/// - The content is compared with `expected` before the work starts and again right before the
///   rename; a file that differs is left alone.
ReplaceResult replace_file(const std::string &path, std::string_view expected,
                           std::string_view replacement, const ReplaceHooks &hooks = {});

} // namespace quillet::check
