#include "archive/buildlog.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "lib/captions.h"
#include "lib/housekeeping.h"
#include "lib/naming.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

void ProcessDocument(RunState&, const ProjectFile& file) {
    msg::Print("        doc: " + file.fileName);
    std::string folder =
        sys::Join({ArchiveBuildPath, file.sectionDir, file.projectDir, "document"});
    sys::MkDir(folder);
    std::string name =
        lib::FileDestCheck(sys::Join({folder, lib::StringHtml(file.fileName)}), file.extension, 0);
    std::string documentPath = sys::Join({folder, name});
    sys::CopyFile(file.sourcePath, documentPath);
    msg::Print(" *set");

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath);
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource = lib::SetArchiveSourcePath(file.sourcePath, embedSourcePath);
    values.FileRef = "document/" + name;
    values.FileDocumentName = file.fileName;
    values.FileTitle = caption.stringTitle;
    values.FileDescription = caption.htmlDescription;
    values.FileCaption = caption.htmlCaption;
    appendBuildFile("document", "projectfile", file.sourcePath, documentPath, "", "", "", "",
                    caption.captionFile, values);
    msg::Print("\n");
}

}  // namespace vantorel::archive
