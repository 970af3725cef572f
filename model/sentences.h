// The sentences that users read in a job's Error or in the body of a refused request, in one place
// below every floor that shows them, so that the same failure reads the same wherever it is found.
// Tests compare against the literal texts, so that a changed sentence is a deliberate change.
#pragma once

namespace marvolin::sentence {

// Downloads: requests, sources, the work file and placing the result.
inline constexpr const char* invalidUrl = "Invalid URL.";
inline constexpr const char* tooManyRedirects = "Too many redirects.";
inline constexpr const char* unexpectedPartialFile = "Server returned an unexpected partial file.";
inline constexpr const char* linkOpensWebPage =
    "This link opens a web page. Use Video mode for a supported page or paste a direct file link.";
inline constexpr const char* hostNotResolved = "Could not resolve the download host. Check DNS and the link.";
inline constexpr const char* sourceTimedOut = "Connection timed out while waiting for the source.";
// No connection to the source could be made, whoever tried: the engine's own client, or a tool
// whose connection the tools' proxy refused.
inline constexpr const char* connectionFailed =
    "Connection failed. Check the URL, network or TLS certificate and retry.";
inline constexpr const char* noQuicServer = "Cannot reach a public download server over QUIC.";
inline constexpr const char* cannotUseFolder = "Cannot use the download folder. Choose another in Settings.";
inline constexpr const char* cannotSaveToFolder =
    "Cannot save to the download folder. Check free space and permissions.";
inline constexpr const char* checksumMismatch =
    "The file does not match the expected SHA-256 checksum. It was discarded. Check the checksum "
    "and the mirrors, then retry.";
// The one sentence for a full disk, whichever part of a run found it.
inline constexpr const char* diskFull = "Not enough disk space. Free some space and retry.";
inline constexpr const char* sourceStalled = "Source stopped sending data. Retry to resume.";
inline constexpr const char* sourceNoRanges = "Source stopped serving byte ranges.";
inline constexpr const char* sourceChanged =
    "Source changed the file or ignored a byte range. Retry to check for a new version.";
inline constexpr const char* streamSlow = "Stream was much slower than the others.";
inline constexpr const char* mirrorFailed = "A mirror failed. The range moves to another source.";
inline constexpr const char* hostNameNotResolved = "The host name could not be resolved.";
inline constexpr const char* networkTimedOut = "The network operation timed out.";

// Video jobs, the tool setup and browser captures.
inline constexpr const char* mediaProcessingFailed =
    "Media processing failed. Check FFmpeg and FFprobe in Settings.";
inline constexpr const char* videoNeedsYtDlp =
    "Video mode needs yt-dlp. See Settings → Video tools, then retry.";
inline constexpr const char* videoOutputOutside = "Video output is outside the transfer folder.";
inline constexpr const char* videoOutputMissing = "Video output missing or outside the transfer folder.";
inline constexpr const char* videoSetupUnavailable =
    "Video setup is unavailable. Check Settings for installation options.";
inline constexpr const char* videoSetupRunning = "Video setup is already running.";
inline constexpr const char* noPackageManager = "No supported package manager found.";
inline constexpr const char* siteLimiting =
    "The video site is limiting requests (HTTP 429). Wait before retrying.";
inline constexpr const char* videoAccessDenied =
    "Video access was denied (HTTP 403). Check the link and update yt-dlp.";
inline constexpr const char* noMatchingFormat = "This video has no matching format. Try Best available.";
inline constexpr const char* videoPartMissing =
    "Part of this video could not be downloaded from the site. Retry later, or try another "
    "quality.";
inline constexpr const char* videoSourceTimedOut =
    "The video source timed out. Check your connection and retry.";
inline constexpr const char* captureGone = "This capture is no longer in Marvolin. Send it again.";
inline constexpr const char* stoppedAnswer = "This capture was stopped in Marvolin.";
inline constexpr const char* stillWorking = "Marvolin is still working on this capture.";
inline constexpr const char* tooLarge = "Captures larger than 20 GB are not supported.";
inline constexpr const char* captureTooLargeForChrome =
    "The capture is larger than 20 GB, which Marvolin does not accept from Chrome.";
inline constexpr const char* cannotWriteTemporaryFolder = "Marvolin cannot write its temporary folder.";
inline constexpr const char* trackKind = "Track must be video or audio.";
inline constexpr const char* unsupportedMediaFormat =
    "This player uses a media format Marvolin cannot save yet.";
inline constexpr const char* invalidOffset = "Invalid offset.";
inline constexpr const char* trackFormatChanged =
    "The track format changed during the upload. Send the capture again.";
inline constexpr const char* chromeStoppedSending =
    "Chrome stopped sending this video. Choose Save as it plays again.";
inline constexpr const char* nothingReceived = "Nothing was received for this capture.";
inline constexpr const char* emptyTrack = "A track of this capture is empty.";
inline constexpr const char* joiningNeedsFfmpeg =
    "Joining video and audio needs FFmpeg. See Settings, Video tools.";
inline constexpr const char* cannotStartJoining =
    "Marvolin could not start joining this capture. Choose Save as it plays again.";
inline constexpr const char* cannotStartJoiningAnswer =
    "Marvolin could not start joining this capture. Send it again.";
// A video site asked for proof of a real viewer.
inline constexpr const char* viewerProof =
    "The video site wants proof you are a real viewer. Marvolin retries by itself. To skip the "
    "wait, click the Marvolin button on the video in Chrome with Use this browser for YouTube "
    "turned on, or use Save as it plays from the Marvolin button on the video in Chrome, or turn "
    "on Settings, Tools, Sign in to video sites.";
// A video run that ends without a usable result and without a failure we know.
inline constexpr const char* videoUnavailable =
    "Video unavailable. Check the link, quality and installed tools. Private, protected or "
    "expired media may be inaccessible.";
inline constexpr const char* signInUnreadable =
    "Marvolin could not read that browser's sign-in. Check the browser in Settings, Tools, allow "
    "the Keychain prompt on Mac, or try Firefox.";
inline constexpr const char* needsSignIn =
    "This video needs a signed-in viewer. Turn on Settings, Tools, Sign in to video sites with "
    "your browser, then retry.";
inline constexpr const char* setupIncomplete =
    "Setup finished but Marvolin cannot find every tool. Restart Marvolin to refresh the search "
    "path. If a tool is still missing, run the included Video-tools installer.";
inline constexpr const char* tooManyCaptures =
    "Marvolin is already receiving several videos from Chrome. Try again when they finish.";
inline constexpr const char* joiningNeedsFfmpegAnswer =
    "Joining video and audio needs FFmpeg. Open Marvolin, Settings, Video tools, then send the "
    "capture again.";
// The failure of a capture job that the user stopped in Chrome or in Marvolin.
inline constexpr const char* captureStopped =
    "Stopped in Marvolin. Choose Save as it plays again to capture this video.";

// Commands, the job runner and torrent jobs.
inline constexpr const char* unknownCommand = "Unknown command.";
inline constexpr const char* fileGone = "File no longer available.";
inline constexpr const char* transferGone = "Transfer no longer in queue.";
inline constexpr const char* pauseFirst = "Pause this transfer before removing it.";
inline constexpr const char* folderOnServer = "Folder is on the server.";
inline constexpr const char* quitOnServer = "Use the server terminal to quit.";
inline constexpr const char* fileOnServer = "File is on the server.";
inline constexpr const char* notFinishedYet = "This transfer has not finished yet.";
inline constexpr const char* noFiles = "The torrent finished without any files.";
inline constexpr const char* notValid =
    "The torrent file is not valid. Check the link or get the torrent file again.";
inline constexpr const char* notATorrent = "That file is not a torrent.";
inline constexpr const char* needsAria2 =
    "Torrent and magnet links need aria2. See Settings → Tools, then retry.";
inline constexpr const char* checkConnectionLimits = "Check the connection limits.";
inline constexpr const char* speedLimitTooLow =
    "Speed limit must be at least 16 KB/s, or zero for unlimited.";
inline constexpr const char* scheduleTimesEqual = "Choose two different times for the schedule.";
inline constexpr const char* unsupportedSignIn = "Choose a supported browser for video sign-in.";
inline constexpr const char* captureAgain =
    "Choose Save as it plays on the video in Chrome again to capture it.";
inline constexpr const char* damagedRecord =
    "This download's saved record is damaged. Remove it and add the link again.";
inline constexpr const char* torrentNotDownloaded =
    "Torrent could not be downloaded. Check the link and that peers are available.";

// Answers of the control API and the phone service.
inline constexpr const char* invalidRequest = "Invalid request.";
inline constexpr const char* postRequired = "POST required";
inline constexpr const char* forbidden = "Forbidden";
inline constexpr const char* notFound = "Not found.";
inline constexpr const char* dashboardOnComputer = "Open the dashboard on the computer running Marvolin.";
inline constexpr const char* answerOnComputer = "Answer on the computer running Marvolin.";
inline constexpr const char* phoneNotWaiting =
    "This phone is no longer waiting for an answer. Nothing was changed.";
inline constexpr const char* turnOnPhoneAccess =
    "Turn on phone access in Settings and restart Marvolin first.";
inline constexpr const char* cannotCreateCode = "Could not create a code.";
inline constexpr const char* noPairingCode =
    "No pairing code is active. Show a new code in Marvolin on the computer.";
inline constexpr const char* wrongCode = "That code is not correct.";
inline constexpr const char* requestExpired = "This request expired. Try connecting again.";
inline constexpr const char* requestDeclined = "The request was declined on the computer.";
inline constexpr const char* anotherDeviceWaiting =
    "Another device is waiting for approval. Try again in a minute.";
inline constexpr const char* noTorrentsHere = "This server does not download torrents.";
inline constexpr const char* nameOneTransfer = "Name one transfer.";
inline constexpr const char* appNotAllowed = "This app is not allowed to use this server.";
inline constexpr const char* tooManyFromNetwork = "Too many new devices from this network. Try again later.";
inline constexpr const char* tooManyOnServer = "Too many new devices on this server. Try again later.";
inline constexpr const char* deviceNotRegistered = "This device is not registered with the server.";
inline constexpr const char* videoSetupLocalOnly = "Use the local Marvolin dashboard for video setup.";
inline constexpr const char* captureLocalOnly = "Save as it plays works only with Marvolin on this computer.";
inline constexpr const char* invalidCapture = "Invalid capture.";
inline constexpr const char* fileGoneOnServer = "File no longer available on the server.";
inline constexpr const char* engineForPhones = "Marvolin engine. Connect with the Marvolin phone app.";
inline constexpr const char* useExtensionKey = "Use the key under Chrome extension in Marvolin.";
inline constexpr const char* networkPortTaken =
    "Marvolin could not start listening on the network. Another program may be using the port.";

}  // namespace marvolin::sentence
