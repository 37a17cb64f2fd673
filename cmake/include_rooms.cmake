# The rooms of the tree and which rooms each may include, read by check_logic_includes.cmake
# (the ctest Includes.EachRoomIncludesOnlyTheRoomsBelowIt).
#
#   room(NAME FOLDER <folder> FILES <names>... [MAY <rooms>...])
#
# A room is a group of files of one folder, each named without its extension (a name stands for
# its .h, .cpp, .h.in and .inc alike); FILES * takes the whole folder. A room may include its own
# files, the rooms named after MAY, and whatever those may include in turn: so MAY names only the
# rooms just below, and the rooms stand in floors, each above all that it includes. Every file of
# the folders read (include_roots) must stand in exactly one room: a new file fails the check until
# it is added here, to the room whose job it shares (common/, posix/ and testing/ take their whole
# folder, so only a new file of a program's logic needs a name here). No file may take part in a
# circle of includes, inside its room or across rooms.
#
# The rules the table holds: common/ includes nothing of the programs; each program's logic may
# include common/, and never its posix/ or testing/; posix/ and testing/ stand on their program's
# logic (posix/ also on common/posix/).

set(include_roots common mergeloom text web)

# common/: what both programs are built on; its host part in common/posix/.
room(code_pages FOLDER code_pages FILES code_pages)
room(common FOLDER common FILES * MAY code_pages)
room(common.posix FOLDER common/posix FILES * MAY common)

# mergeloom: from the words for its numbers and the disk up to the batch run, --info and the
# dialog; the command line over them, and the host over everything.
room(mergeloom.base FOLDER mergeloom
  FILES ascii blank_words byte_copy common_names database_files decimal_value dos_error exit_status
        host_errors line_numbers steps storage trailing_blanks version
  MAY common)
room(mergeloom.disk FOLDER mergeloom  # a DOS file and drive on the host's directories
  FILES drives host_names
  MAY mergeloom.base)
room(mergeloom.failures FOLDER mergeloom  # a failure of a batch or of --info in the host's words
  FILES batch_failure
  MAY mergeloom.base)
room(mergeloom.reading FOLDER mergeloom  # a database's header and records
  FILES header record_reader
  MAY mergeloom.disk)
room(mergeloom.database FOLDER mergeloom  # the one reader of a database for the batch and --info
  FILES database_list database_reader
  MAY mergeloom.reading mergeloom.failures)
room(mergeloom.formats FOLDER mergeloom  # the bytes of the merge file, of CSV and of JSON
  FILES csv gathering_file json_text merge_file merge_format
  MAY mergeloom.disk)
room(mergeloom.conversion FOLDER mergeloom
  FILES convert
  MAY mergeloom.reading mergeloom.formats)
room(mergeloom.outputs FOLDER mergeloom  # what a batch asks for and where its rows go
  FILES batch_output batch_request host_stream_buffer json_lines output_formats row_format
        stream_output
  MAY mergeloom.conversion mergeloom.failures)
room(mergeloom.batch FOLDER mergeloom
  FILES batch
  MAY mergeloom.outputs mergeloom.database)
room(mergeloom.info FOLDER mergeloom
  FILES info
  MAY mergeloom.database mergeloom.formats)
room(mergeloom.screen FOLDER mergeloom  # the DOS screen and keyboard, and the terminal's model
  FILES ansi_renderer console key_reader keys screen size_notice
  MAY mergeloom.base)
room(mergeloom.dialog FOLDER mergeloom  # the interactive run: its steps, answers and screens
  FILES field_echo field_listing key_wait line_input recovery run
  MAY mergeloom.conversion mergeloom.screen)
room(mergeloom.options FOLDER mergeloom
  FILES options
  MAY mergeloom.outputs mergeloom.info)
room(mergeloom.posix FOLDER mergeloom/posix FILES *
  MAY mergeloom.options mergeloom.batch mergeloom.dialog common.posix)
room(mergeloom.testing FOLDER mergeloom/testing FILES *
  MAY mergeloom.dialog)

# text: from the DOS services up to the DOS command line and, beside it, the host's options and
# --in-place; the program's entry over both, and the host over everything.
room(text.base FOLDER text
  FILES ascii common_names dos exit_status message_format version
  MAY common)
room(text.passes FOLDER text  # what the letters do to a line
  FILES plain_lines transform
  MAY text.base)
room(text.streams FOLDER text  # the files and the console, read and written
  FILES console_reader failure_log same_file streams targets text_reader text_stream text_writer
  MAY text.passes)
room(text.shared_run FOLDER text  # what the DOS command line and the in-place run both use
  FILES file_lines instruction_letters usage_screen
  MAY text.streams)
room(text.command_line FOLDER text  # the DOS program: its words, standard streams and modes
  FILES driver startup
  MAY text.shared_run)
room(text.host FOLDER text  # the host's options and the in-place run
  FILES host_options host_settings in_place
  MAY text.shared_run)
room(text.program FOLDER text
  FILES program
  MAY text.host text.command_line)
room(text.posix FOLDER text/posix FILES *
  MAY text.program common.posix)
room(text.testing FOLDER text/testing FILES *
  MAY text.base)

# web/: both programs' logic in the page, over an in-memory directory and system in place of
# the host.
room(web FOLDER web FILES * MAY mergeloom.options mergeloom.batch text.program)
