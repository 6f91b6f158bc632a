#pragma once

#include "models/model_folder.h"
#include "versari/fw/handle.h"
#include "versari/fw/ipc.h"
#include "versari/fw/json.h"
#include "versari/fw/runtime.h"

namespace versari::commands {

// The model store's view of the running application: its data folder and its resource folder.
models::AppFolders app_folders(const fw::HostHandle& handle);

// The usable model files in the model folder: [{name, size_bytes, path}].
fw::Task<fw::Json> get_available_models(const fw::Invocation& inv);

// Downloads one catalogue model (argument modelName) into the model folder, reporting "download-progress"
// {model, downloaded, total} to the page; answers the file's path. The host's models::DownloadGuard holds
// the repository, the per-model locks and the stop at exit.
fw::Task<fw::Json> download_whisper_model(const fw::Invocation& inv);

// Stops the running download of one catalogue model (argument modelName), which then fails with "Download
// cancelled" and leaves no ".part"; answers null, also when none runs.
fw::Task<fw::Json> cancel_model_download(const fw::Invocation& inv);

}  // namespace versari::commands
