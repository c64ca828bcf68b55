// Opens the folder of each selected file in the desktop's file manager.
@label=Open containing folder
@commandlineapp=explore
@commandlinearg="%FILEDIR%"
