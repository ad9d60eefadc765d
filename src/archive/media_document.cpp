// The media pipeline's document step, declared in archive/run.h: copies a document into its
// project's site folder and logs it with its caption.
#include "archive/buildlog.h"
#include "archive/run.h"
#include "naming/captions.h"
#include "naming/archivetree.h"
#include "naming/naming.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

// Copies one document into the project's "document" output folder, then builds the template values
// for its page entry from the project, the paths and the caption, and appends them to the run's
// entries. The copy's result goes to msg::ExitOnCopyFailure before the mark is printed and before
// the caption is looked up. The console line opened with the file name is ended last.
void ProcessDocument(MediaJob& run, const ProjectFile& file) {
    msg::PrintMediaFile("doc", file.fileName);
    std::string folder = ProjectOutputFolder(run.site, file, "document");
    const std::string& name = run.name;
    std::string documentPath = sys::Join({folder, name});
    msg::ExitOnCopyFailure(sys::CopyFile(file.sourcePath, documentPath));
    msg::PrintMark(msg::Mark::Set);

    naming::Caption caption =
        naming::CheckCaptionFile(file.sourcePath, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource = naming::SetArchiveSourcePath(
        run.site.program.layout.ArchivesPath, file.sourcePath, run.settings.config.EnableEmbedSourcePath);
    // Uses the same folder name as the ProjectOutputFolder call above, so the two must change
    // together; a run.name of "a.pdf" gives "document/a.pdf".
    values.FileRef = "document/" + name;
    values.FileDocumentName = file.fileName;
    SetCaptionValues(values, caption);
    appendBuildFile(
        run.entries, ItemKind::Document, MediaContext::ProjectFile,
        {.srcPath = file.sourcePath, .buildPath = documentPath, .captionPath = caption.captionFile},
        values);
    msg::PrintLineEnd();
}

}  // namespace vantorel::archive
