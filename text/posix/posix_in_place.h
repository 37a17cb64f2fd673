/*
 * Calls for replacing a file through a temporary one in its own directory. Int results are 0 or an
 * errno value; a call returning a handle gives kNoHandle on failure and puts the cause in error. A
 * handle from create_temporary goes to commit, which leaves it open, or to discard, which closes
 * it.
 */
#pragma once

#include <string>
#include <string_view>

#include "dos.h"

// The host's calls for converting files in place (the Dos services of the same names).
namespace text::host_files {

Handle open_directory(std::string_view path, int& error);
int lock_directory(Handle directory);
FileFacts facts_at(Handle directory, std::string_view name);
FileFacts facts_of(Handle file);
std::string resolve_link(std::string_view path, int& error);
Handle open_at(Handle directory, std::string_view name, int& error);
int rewind(Handle file);
Handle create_temporary(Handle directory, std::string_view name, int& error);
int keep_owner(Handle file, const FileFacts& facts, bool& group_kept);
int keep_mode(Handle file, const FileFacts& facts);
int keep_modification_time(Handle file, const FileFacts& facts);
int sync(Handle handle);
int link_backup(Handle directory, std::string_view name, std::string_view backup);
int commit(Handle directory, Handle temporary, std::string_view name);
void discard(Handle directory, Handle temporary);
void remove_leftovers(Handle directory);

}  // namespace text::host_files
