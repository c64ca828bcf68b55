// Copies the selected files into a "Copies" folder beside them; a copy that
// is already there is left alone. The helper script gets every file name as
// one argument of its own.
@label=Copy to "Copies" sub-folder
@commandlineapp=helpers/copy-to-subfolder.sh
@multifilepattern="%FULLFILENAME%"
@commandlinearg=Copies %MULTIFILES%
