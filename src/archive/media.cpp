#include "archive/run.h"

namespace vantorel::archive {

// Media conversion arrives with the ffmpeg wrappers; until then images,
// videos and audio files are left out of the run.
void ProcessImage(RunState&, const ProjectFile&) {}
void ProcessVideo(RunState&, const ProjectFile&) {}
void ProcessAudio(RunState&, const ProjectFile&) {}
void ProcessHomeFigure(RunState&, const std::string&) {}
void UpdateVideoPoster(RunState&, LogData&) {}

}  // namespace vantorel::archive
