// The search-results model as the panel controller sees it: a shell folder
// model whose items come from a file search. The search engine and the model's
// own behaviour come with the file search; until then a controller's search
// model lists nothing and its requests do nothing.
#pragma once

#include "models/frmLVShellModel.h"

#include <functional>

class TFrmSearchFS : public TIShellFolderList
{
public:
    virtual void SearchStart() {}
    virtual void SearchAbort() {}
    // The search engine; nil until the search is built.
    virtual void *SearchFindFile() { return nullptr; }

    // Events handed over by the controller (the search defines their
    // arguments; raised from the search thread for file matches and folder
    // changes, in the user-interface thread for begin and finish).
    std::function<void(QObject *sender, const QString &fileName)> OnFileMatch;
    std::function<void(QObject *sender, const QString &folder, int &ignoreFolder)> OnFolderChange;
    TNotifyEvent OnSearchBegin;
    TNotifyEvent OnSearchFinish;
    std::function<void(QObject *sender, PCItemIDList folderFullID, PCItemIDList preselectedPIDL)> OnFolderToOpen;
    // Raised with the model when it must be left.
    std::function<void(TFrmSearchFS *sender)> INeedToQuit;
};

// How a controller makes its search model; the file search registers its own.
void SetSearchModelFactory(std::function<std::unique_ptr<TFrmSearchFS>()> factory);
std::unique_ptr<TFrmSearchFS> MakeSearchModel();
