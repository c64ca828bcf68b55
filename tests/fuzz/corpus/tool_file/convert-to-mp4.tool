// Converts each selected clip to an MP4 file beside it ("clip.avi" gives
// "clip.avi.mp4"). Needs ffmpeg (sudo apt install ffmpeg); an MP4 that
// already exists is not overwritten.
@label=Convert clip to MP4 (ffmpeg)
@commandlineapp=ffmpeg
@commandlinearg=-nostdin -n -i "%FULLFILENAME%" -c:v libx264 -c:a aac
 "%FILEDIR%/%JUSTFILENAME%.mp4"
