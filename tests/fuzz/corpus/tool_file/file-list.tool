// Writes the full names of the selected files into a text file, one a line,
// and opens it with the desktop's text editor.
@label=Show list of selected files
@listfilename=Selected files
@commandlineapp=open
@commandlinearg="%LISTFILENAME%"
