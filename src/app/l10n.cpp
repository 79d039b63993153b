/*
 * Holds the program's texts in Arabic and English and turns keys, counts, dates and durations into
 * text to show. Plain texts go from kRows through tables(), which builds the lookup hashes and key
 * lists once, to tr(), keys() and allKeys(). Counted nouns take another path: count() asks
 * plural() for the category, countForm() picks the matching text from kCounts, and count() puts
 * the number in. A missing key raises no error: tr() returns the key itself and count() the bare
 * number. The built tables are the only shared state, and they do not change afterwards.
 */
#include "l10n.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

// One text in both languages. The members point at string literals, so a row owns nothing and the
// table can be constexpr; QString objects are made from it only in tables(). The rows below are
// filled by position (key, English, Arabic), so changing the member order would still compile but
// show the wrong language.
struct Row
{
    // The name callers pass to tr(), matched exactly, case included. It should read sensibly by
    // itself, because tr() gives it back when it finds no text. Keep it unique within kRows: a
    // second row with the same key would put the key twice into the key lists.
    const char16_t* key;
    const char16_t* en; // nullptr: the key has no English text
    const char16_t* ar;
};

// Both tables, in table order. Every key has an Arabic and an English text.
constexpr Row kRows[] = {
    {u"matches", u"Top matches", u"أهم المباريات"},
    {u"matchesCard", u"Matches", u"المباريات"},
    {u"matchesCardSub", u"Today's top games", u"أهم مباريات اليوم"},
    {u"matchesSub", u"Today's top football matches with live scores", u"أهم مباريات كرة القدم اليوم مع النتائج المباشرة"},
    {u"today", u"Today", u"اليوم"},
    {u"noMatches", u"No top matches on this day", u"لا توجد مباريات مهمة في هذا اليوم"},
    {u"matchesError", u"Could not load the matches now, try again shortly", u"تعذّر تحميل المباريات الآن، حاول مجدداً بعد قليل"},
    {u"matchesOff", u"The matches service is off right now", u"خدمة المباريات متوقفة حالياً"},
    {u"updatedAt", u"Updated", u"آخر تحديث"},
    {u"sort_server", u"Server order", u"ترتيب السيرفر"},
    {u"liveSub", u"Live TV channels", u"قنوات البث المباشر"},
    {u"moviesSub", u"Movie library", u"مكتبة الأفلام"},
    {u"seriesSub", u"Series library", u"مكتبة المسلسلات"},
    {u"appearance", u"Appearance", u"المظهر"},
    {u"appearance_light", u"Light", u"فاتح"},
    {u"appearance_dark", u"Dark", u"داكن"},
    {u"appearance_system", u"Automatic", u"تلقائي"},
    {u"goodMorning", u"Good morning", u"صباح الخير"},
    {u"goodEvening", u"Good evening", u"مساء الخير"},
    {u"whatToWatch", u"What would you like to watch today?", u"ماذا تريد أن تشاهد اليوم؟"},
    {u"recentlyAdded", u"Recently added", u"أُضيف حديثاً"},
    {u"lastWatched", u"Last watched", u"آخر ما شاهدته"},
    {u"lastChannels", u"Last channels", u"آخر القنوات"},
    {u"featuredToday", u"Featured today", u"مختارات اليوم"},
    {u"watchNow", u"Watch now", u"شاهد الآن"},
    {u"useServerUrl", u"Sign in with a server URL", u"الدخول برابط السيرفر"},
    {u"useHostCode", u"Sign in with a host", u"الدخول باسم المضيف"},
    {u"useHostCodeC", u"Sign in with a code", u"الدخول بالكود"},
    {u"editOrder", u"Edit order", u"تعديل الترتيب"},
    {u"orderDone", u"Done", u"تم"},
    {u"resetOrder", u"Back to the original order", u"العودة إلى الترتيب الأصلي"},
    {u"epgTitle", u"TV guide", u"دليل البرامج"},
    {u"epgNow", u"Now", u"الآن"},
    {u"epgNext", u"Next", u"التالي"},
    {u"epgNone", u"No TV guide for this channel", u"لا يوجد دليل برامج لهذه القناة"},
    {u"searchEverything", u"Search channels, movies or series", u"ابحث في القنوات أو الأفلام أو المسلسلات"},
    {u"searchChannels", u"Search channels", u"ابحث في القنوات"},
    {u"searchMovies", u"Search movies", u"ابحث في الأفلام"},
    {u"searchSeries", u"Search series", u"ابحث في المسلسلات"},
    {u"categories", u"Categories", u"الأقسام"},
    {u"channels", u"Channels", u"القنوات"},
    {u"channelListLoading", u"Loading the channels…", u"جارٍ تحميل القنوات…"},
    {u"channelListEmpty", u"No channels in this category", u"لا توجد قنوات في هذه الفئة"},
    {u"items", u"Items", u"عناصر"},
    {u"pressToWatch", u"Press to watch full screen", u"اضغط للمشاهدة بملء الشاشة"},
    {u"loginWelcome", u"All your channels and movies in one place", u"كل قنواتك وأفلامك في مكان واحد"},
    {u"macHint", u"Send it to your provider to activate your subscription", u"أرسله إلى مزوّد الخدمة لتفعيل اشتراكك"},
    {u"macAutoHint", u"Once your provider activates the MAC, the app signs in by itself", u"بمجرد أن يفعّل مزوّد الخدمة عنوان MAC يسجّل التطبيق الدخول تلقائياً"},
    {u"loginSubtitleNew", u"Enter the subscription details from your provider", u"أدخل بيانات الاشتراك التي أرسلها مزوّد الخدمة"},
    {u"playerSection", u"Player", u"المشغّل"},
    {u"results", u"Results", u"النتائج"},
    {u"noResults", u"No results", u"لا توجد نتائج"},
    {u"downloads", u"Downloads", u"التنزيلات"},
    {u"record", u"Record", u"تسجيل"},
    {u"recordNow", u"Record now", u"سجّل الآن"},
    {u"recordUntilStop", u"Until I stop", u"حتى أوقفه"},
    {u"recordUntilEnd", u"Until the programme ends (%1)", u"حتى نهاية البرنامج (%1)"},
    {u"recordStop", u"Stop recording", u"إيقاف التسجيل"},
    {u"recordKeep", u"Keep recording", u"متابعة التسجيل"},
    {u"recordCancel", u"Cancel", u"إلغاء"},
    {u"recordCardNote", u"Switching channel, closing the player or the stream ending stops the recording; the file is kept in Downloads.", u"يتوقف التسجيل عند تغيير القناة أو إغلاق المشغّل أو انتهاء البث، ويُحفظ الملف في التنزيلات."},
    {u"recordRunning", u"Recording %1 · %2", u"جارٍ تسجيل %1 · %2"},
    {u"recordStarted", u"Recording started", u"بدأ التسجيل"},
    {u"recordSaved", u"Recording saved in Downloads", u"حُفظ التسجيل في التنزيلات"},
    {u"recordings", u"Recordings", u"التسجيلات"},
    {u"recordingStateScheduled", u"Scheduled", u"مجدول"},
    {u"recordingStateRecording", u"Recording", u"جارٍ التسجيل"},
    {u"recordingStateDone", u"Recorded", u"مُسجَّل"},
    {u"recordingStateMissed", u"Missed", u"فات موعده"},
    {u"recordingStateFailed", u"Recording failed", u"فشل التسجيل"},
    {u"recordingNoSpace", u"Not enough free disk space to record (at least 500 MB needed)", u"لا توجد مساحة كافية على القرص للتسجيل (يلزم 500 ميغابايت على الأقل)"},
    {u"recordingDiskFull", u"Stopped: the disk is full", u"توقف: القرص ممتلئ"},
    {u"recordingWriteFailed", u"Stopped: the file could not be written", u"توقف: تعذّرت الكتابة في الملف"},
    {u"recordingFileFailed", u"The recording file could not be created", u"تعذّر إنشاء ملف التسجيل"},
    {u"recordingNoPlaylist", u"Recording needs a signed-in playlist", u"يتطلب التسجيل قائمة تشغيل مسجّل الدخول إليها"},
    {u"recordingBusy", u"Another recording is running", u"يجري تسجيل آخر"},
    {u"recordingNotLive", u"Only live channels can be recorded", u"يمكن تسجيل القنوات المباشرة فقط"},
    {u"recordingZapped", u"Stopped when the channel changed", u"توقف عند تغيير القناة"},
    {u"recordingClosed", u"Stopped when the player closed", u"توقف عند إغلاق المشغّل"},
    {u"recordingStreamEnded", u"Stopped: the stream ended", u"توقف: انتهى البث"},
    {u"recordingTimeShifted", u"Stopped when playback left live TV", u"توقف عند مغادرة البث المباشر"},
    {u"recordingInterrupted", u"Interrupted when the app closed", u"انقطع عند إغلاق التطبيق"},
    {u"recordingNoData", u"Nothing was received", u"لم يُستقبل شيء"},
    {u"recordingContinued", u"Interrupted when the app closed; the rest is in the next recording", u"انقطع عند إغلاق التطبيق؛ والبقية في التسجيل التالي"},
    {u"recordingMissedClosed", u"Missed: the app was not running at its time", u"فات موعده: لم يكن التطبيق يعمل في وقته"},
    {u"recordingNoConnectionFree", u"Your subscription allows no more connections at that time", u"لا يسمح اشتراكك باتصالات أخرى في ذلك الوقت"},
    {u"recordingKeptWatching", u"Not recorded: you kept watching another channel", u"لم يُسجَّل: تابعت مشاهدة قناة أخرى"},
    {u"recordingNoStream", u"Not recorded: the channel's stream is not available", u"لم يُسجَّل: بث القناة غير متاح"},
    {u"recordingStreamFailed", u"Stopped: the stream could not be received", u"توقف: تعذّر استقبال البث"},
    {u"recordingBadSchedule", u"Not recorded: the stored schedule was damaged", u"لم يُسجَّل: الجدولة المحفوظة تالفة"},
    {u"recordingEnded", u"This programme is over", u"انتهى هذا البرنامج"},
    {u"recordingExists", u"This programme is already scheduled", u"هذا البرنامج مجدول بالفعل"},
    {u"guideRecord", u"Record", u"سجّل"},
    {u"guideCancelRecording", u"Cancel recording", u"إلغاء التسجيل"},
    {u"guideRecordingSet", u"Scheduled: it will be recorded in the background", u"جُدول: سيُسجَّل في الخلفية"},
    {u"guideRecordingCancelled", u"Recording cancelled", u"أُلغي التسجيل"},
    {u"guideDownload", u"Download", u"تنزيل"},
    {u"guideDownloadAdded", u"Added to Downloads", u"أُضيف إلى التنزيلات"},
    {u"guideDownloadFailed", u"This programme cannot be downloaded now", u"لا يمكن تنزيل هذا البرنامج الآن"},
    {u"recordingNoticeTitle", u"Recording", u"التسجيل"},
    {u"recordingNoticeStarted", u"Recording %1 on %2", u"جارٍ تسجيل %1 على %2"},
    {u"recordingNoticeDone", u"Recorded %1 on %2: in Downloads", u"سُجّل %1 على %2: في التنزيلات"},
    {u"recordingNoticeFailed", u"%1 on %2 was not recorded: %3", u"لم يُسجَّل %1 على %2: %3"},
    {u"recordingNoticeMissed", u"%1 on %2 (%3) was not recorded: the app was not running", u"لم يُسجَّل %1 على %2 (%3): لم يكن التطبيق يعمل"},
    {u"recordingAskTitle", u"Recording %1 starts now", u"يبدأ الآن تسجيل %1"},
    {u"recordingAskText", u"Your subscription allows one connection. Stop watching %1? If you do not answer, the recording starts in 30 seconds.", u"يسمح اشتراكك باتصال واحد. هل توقف مشاهدة %1؟ إن لم تجب يبدأ التسجيل بعد 30 ثانية."},
    {u"recordingAskRecord", u"Record", u"سجّل"},
    {u"recordingAskKeep", u"Keep watching", u"تابع المشاهدة"},
    {u"recordingSection", u"Recording", u"التسجيل"},
    {u"recordingStartEarly", u"Start early", u"البدء مبكرًا"},
    {u"recordingEndLate", u"End late", u"الانتهاء متأخرًا"},
    {u"recordingMarginHint", u"Scheduled recordings start this much before the programme and end this much after it.", u"تبدأ التسجيلات المجدولة قبل البرنامج بهذا القدر وتنتهي بعده بهذا القدر."},
    {u"recordingMinutes", u"%1 min", u"%1 د"},
    {u"recordingArchiveSubtitle", u"%1 · %2", u"%1 · %2"},
    {u"recordingDeleteTitle", u"Delete this recording?", u"حذف هذا التسجيل؟"},
    {u"recordingDeleteText", u"The file is removed from this device.", u"سيُحذف الملف من هذا الجهاز."},
    {u"downloadAction", u"Download", u"تنزيل"},
    {u"downloading", u"Downloading", u"جارٍ التنزيل"},
    {u"downloadPaused", u"Paused", u"متوقف مؤقتاً"},
    {u"downloadQueued", u"Waiting", u"في الانتظار"},
    {u"downloaded", u"Downloaded", u"تم التنزيل"},
    {u"downloadFailed", u"Download failed", u"فشل التنزيل"},
    {u"downloadRetry", u"Retry download", u"إعادة التنزيل"},
    {u"deleteDownload", u"Delete download?", u"حذف التنزيل؟"},
    {u"quitWhileDownloading", u"A download is running", u"يوجد تنزيل قيد التشغيل"},
    {u"quitWhileDownloadingAsk", u"Close the app anyway? The download continues the next time you open it.", u"هل تريد إغلاق التطبيق على أي حال؟ سيستمر التنزيل عند فتحه في المرة القادمة."},
    {u"noDownloads", u"No downloads yet. Use the download button on a movie or an episode to watch it without a connection.", u"لا توجد تنزيلات بعد. استخدم زر التنزيل في صفحة الفيلم أو الحلقة لمشاهدتها دون اتصال."},
    {u"downloadsHint", u"Downloads are kept inside the app and are deleted with it. Most subscriptions allow one connection, so streaming may stop while downloading.", u"تُحفظ التنزيلات داخل التطبيق وتُحذف بحذفه. معظم الاشتراكات تسمح باتصال واحد، لذا قد يتوقف البث أثناء التنزيل."},
    {u"live", u"Live", u"البث المباشر"},
    {u"guide", u"Guide", u"دليل البرامج"},
    {u"guideNoInfo", u"No programme information", u"لا توجد معلومات عن البرامج"},
    {u"guideHint", u"Home: back to now · Page Up/Down: a screenful", u"Home: العودة إلى الآن · Page Up/Down: صفحة كاملة"},
    {u"guideCategory", u"Channels shown", u"القنوات المعروضة"},
    {u"guideWatch", u"Watch", u"شاهد"},
    {u"guideWatchFromStart", u"Watch from the start", u"شاهد من البداية"},
    {u"guideStartOver", u"Start over", u"من البداية"},
    {u"backToLive", u"Back to live", u"العودة إلى البث المباشر"},
    {u"behindLive", u"%1 behind live", u"متأخر %1 عن البث المباشر"},
    {u"archiveDays", u"Archive: %1", u"أرشيف %1"},
    {u"guideRemind", u"Remind me", u"ذكّرني"},
    {u"guideCancelReminder", u"Cancel reminder", u"إلغاء التذكير"},
    {u"guideReminderSet", u"You will be reminded a few minutes before it starts", u"سيصلك تذكير قبل بدايته ببضع دقائق"},
    {u"guideReminderStarted", u"This programme has already started", u"بدأ هذا البرنامج بالفعل"},
    {u"guideReminderCancelled", u"Reminder cancelled", u"أُلغي التذكير"},
    {u"reminderTitle", u"Reminder", u"تذكير"},
    {u"reminderSoon", u"Starts at %1 on %2", u"يبدأ الساعة %1 على %2"},
    {u"reminderMissed", u"Started at %1 on %2, while the app was closed", u"بدأ الساعة %1 على %2 بينما كان التطبيق مغلقاً"},
    {u"reminderDismiss", u"Dismiss", u"تجاهل"},
    {u"guideProgrammes", u"Programmes", u"البرامج"},
    {u"autoServer", u"Automatic server", u"سيرفر تلقائي"},
    {u"serverPick", u"Choose a server", u"اختر السيرفر"},
    {u"loginSubtitlePanel", u"Sign in with the details your provider gave you", u"سجّل الدخول بالبيانات التي حصلت عليها من مزوّد الخدمة"},
    {u"cancel", u"Cancel", u"إلغاء"},
    {u"done", u"Done", u"تم"},
    {u"home", u"Home", u"الرئيسية"},
    {u"sort", u"Sort", u"الترتيب"},
    {u"sort_added", u"Recently added", u"أُضيف حديثاً"},
    {u"sort_az", u"Name A-Z", u"الاسم (أ-ي)"},
    {u"sort_za", u"Name Z-A", u"الاسم (ي-أ)"},
    {u"sort_rating", u"Top rated", u"الأعلى تقييماً"},
    {u"contactWhatsApp", u"Contact us", u"تواصل معنا"},
    {u"scanToChat", u"Scan to chat with us", u"امسح الرمز للتواصل معنا"},
    {u"deviceInfo", u"Device info", u"معلومات الجهاز"},
    {u"guideSection", u"Programme guide", u"دليل البرامج"},
    {u"guideMaxAge", u"Refresh the guide when it is older than", u"تحديث الدليل عندما يصبح أقدم من"},
    {u"guideAge_6", u"6 hours", u"6 ساعات"},
    {u"guideAge_12", u"12 hours", u"12 ساعة"},
    {u"guideAge_24", u"1 day", u"يوم واحد"},
    {u"guideAge_48", u"2 days", u"يومان"},
    {u"guideOffset", u"Guide time correction", u"تصحيح توقيت الدليل"},
    {u"guideOffsetHint", u"Moves every programme time of this playlist, in steps of 15 minutes.", u"يحرّك أوقات كل برامج قائمة التشغيل هذه، بخطوات من 15 دقيقة."},
    {u"guideEarlier", u"15 min earlier", u"تقديم 15 دقيقة"},
    {u"guideLater", u"15 min later", u"تأخير 15 دقيقة"},
    {u"channelTimes", u"Channel times", u"توقيت القناة"},
    {u"channelTimesHint", u"If the guide of %1 runs early or late, move its times in steps of 15 minutes.", u"إذا كان دليل %1 متقدّماً أو متأخراً، حرّك أوقاته بخطوات من 15 دقيقة."},
    {u"channelTimesNow", u"Correction: %1", u"التصحيح: %1"},
    {u"channelTimesReset", u"No correction", u"بلا تصحيح"},
    {u"guideRefresh", u"Refresh guide", u"تحديث الدليل"},
    {u"guideFetching", u"Updating the guide: %1 MB received, %2 programmes stored", u"جارٍ تحديث الدليل: استُلم %1 م.ب، وخُزّن %2 برنامج"},
    {u"guideAgeNow", u"Guide updated less than an hour ago", u"حُدّث الدليل قبل أقل من ساعة"},
    {u"guideAgeHours", u"Guide updated %1 h ago", u"حُدّث الدليل قبل %1 ساعة"},
    {u"guideMatched", u"%1 channels with programmes", u"%1 قناة لها برامج"},
    {u"guideNone", u"No programme guide stored yet", u"لم يُخزَّن دليل برامج بعد"},
    {u"guideDone", u"Last update: %1 programmes on %2 channels", u"آخر تحديث: %1 برنامج على %2 قناة"},
    {u"guideFailed", u"The last update failed (%1). The stored guide is kept.", u"فشل آخر تحديث (%1). احتُفظ بالدليل المخزَّن."},
    {u"guideFailRefused", u"the server refused it, HTTP %1", u"رفض الخادم الطلب، HTTP %1"},
    {u"guideFailNoAnswer", u"no answer from the server", u"لا رد من الخادم"},
    {u"guideFailCut", u"the download was cut short", u"انقطع التنزيل قبل اكتماله"},
    {u"guideFailNotGuide", u"the server did not send a programme guide", u"لم يرسل الخادم دليل برامج"},
    {u"guideFailStorage", u"the guide could not be saved", u"تعذّر حفظ الدليل"},
    {u"content", u"Content & network", u"المحتوى والشبكة"},
    {u"hidePackages", u"Hide packages", u"إخفاء الباقات"},
    {u"hidePackagesHint", u"Choose the packages you do not want to see. Adult categories are hidden by default.", u"اختر الباقات التي لا تريد رؤيتها. أقسام البالغين مخفية افتراضياً."},
    {u"showAll", u"Show all", u"إظهار الكل"},
    {u"hideAll", u"Hide all", u"إخفاء الكل"},
    {u"hiddenCount", u"Hidden", u"المخفية"},
    {u"hidden", u"Hidden", u"مخفي"},
    {u"visible", u"Visible", u"ظاهر"},
    {u"speedTest", u"Internet speed test", u"اختبار سرعة الإنترنت"},
    {u"speedIdle", u"Press start to test your internet speed", u"اضغط ابدأ لاختبار سرعة الإنترنت"},
    {u"speedFailed", u"Test failed, check your connection", u"فشل الاختبار، تحقق من اتصالك"},
    {u"ping", u"Ping", u"زمن الاستجابة"},
    {u"download", u"Download", u"التنزيل"},
    {u"upload", u"Upload", u"الرفع"},
    {u"startTest", u"Start test", u"ابدأ الاختبار"},
    {u"testAgain", u"Test again", u"أعد الاختبار"},
    {u"speed4k", u"Excellent: enough for 4K", u"ممتاز: يكفي لدقة 4K"},
    {u"speedHd", u"Good: enough for FHD/HD", u"جيد: يكفي لدقة FHD/HD"},
    {u"speedSd", u"Fair: fine for SD, HD may buffer", u"مقبول: مناسب لدقة SD وقد يتقطع HD"},
    {u"speedLow", u"Weak: streams may buffer", u"ضعيف: قد يتقطع البث"},
    {u"speedHint", u"Measured with Cloudflare servers. HD streaming needs at least 10 Mbps, 4K needs 35 Mbps or more.", u"يُقاس عبر خوادم Cloudflare. يحتاج بث HD إلى 10 ميغابت/ث على الأقل، ويحتاج 4K إلى 35 ميغابت/ث أو أكثر."},
    {u"recent", u"Recently watched", u"شوهد مؤخراً"},
    {u"continueWatching", u"Continue watching", u"متابعة المشاهدة"},
    {u"resumeFrom", u"Resume from", u"استئناف من"},
    {u"startOver", u"Start over", u"من البداية"},
    {u"addFavorite", u"Add to favorites", u"إضافة إلى المفضلة"},
    {u"removeFavorite", u"Remove from favorites", u"إزالة من المفضلة"},
    {u"audio", u"Audio", u"الصوت"},
    {u"subtitles", u"Subtitles", u"الترجمة"},
    {u"subtitleSize", u"Subtitle size", u"حجم الترجمة"},
    {u"noOtherAudio", u"No other audio tracks", u"لا توجد مسارات صوت أخرى"},
    {u"noSubtitles", u"No subtitles", u"لا توجد ترجمة"},
    {u"size_0", u"Small", u"صغير"},
    {u"size_1", u"Normal", u"عادي"},
    {u"size_2", u"Large", u"كبير"},
    {u"size_3", u"Extra large", u"كبير جداً"},
    {u"tracks", u"Audio & subtitles", u"الصوت والترجمة"},
    {u"auto", u"Auto", u"تلقائي"},
    {u"off", u"Off", u"إيقاف"},
    {u"close", u"Close", u"إغلاق"},
    {u"continueEp", u"Continue", u"متابعة"},
    {u"activeConnections", u"Active connections", u"الاتصالات النشطة"},
    {u"daysLeft", u"Days left", u"الأيام المتبقية"},
    {u"days", u"days", u"يوم"},
    {u"trial", u"Trial", u"تجريبي"},
    {u"subscription", u"Subscription", u"الاشتراك"},
    {u"movies", u"Movies", u"الأفلام"},
    {u"series", u"Series", u"المسلسلات"},
    {u"playlist", u"Playlist", u"قائمة التشغيل"},
    {u"settings", u"Settings", u"الإعدادات"},
    {u"reload", u"Reload", u"تحديث البيانات"},
    {u"exit", u"Exit", u"خروج"},
    {u"exitTitle", u"Close the app", u"إغلاق التطبيق"},
    {u"exitAsk", u"Do you want to close the app?", u"هل تريد إغلاق التطبيق؟"},
    {u"yes", u"Yes", u"نعم"},
    {u"no", u"No", u"لا"},
    {u"streamInfo", u"Stream info", u"معلومات البث"},
    {u"infoEngine", u"Player", u"المشغّل"},
    {u"infoPicture", u"Picture", u"الصورة"},
    {u"infoVideo", u"Video", u"الفيديو"},
    {u"infoAudio", u"Audio", u"الصوت"},
    {u"infoNet", u"Internet speed", u"سرعة الإنترنت"},
    {u"infoBuffer", u"Buffered ahead", u"المخزَّن مسبقاً"},
    {u"infoDropped", u"Dropped frames", u"الإطارات المفقودة"},
    {u"infoDecoder", u"Decoder", u"فك الترميز"},
    {u"infoLoading", u"Loading…", u"جارٍ التحميل…"},
    {u"infoGood", u"✓ The stream is fine", u"✓ البث يعمل بشكل جيد"},
    {u"infoSlowNet", u"⚠ The internet is slower than this stream needs", u"⚠ سرعة الإنترنت أبطأ مما يحتاجه هذا البث"},
    {u"infoSlowServer", u"⚠ The server is slow (the internet is enough)", u"⚠ السيرفر بطيء (سرعة الإنترنت كافية)"},
    {u"audioLang", u"Preferred audio language", u"لغة الصوت المفضلة"},
    {u"audioLang_", u"As in the file", u"حسب الملف"},
    {u"audioLang_ar", u"Arabic", u"العربية"},
    {u"audioLang_en", u"English", u"الإنجليزية"},
    {u"audioLangHint", u"This audio track is chosen automatically when the stream has it", u"يُختار هذا المسار الصوتي تلقائياً عند توفره في البث"},
    {u"subLang", u"Preferred subtitle language", u"لغة الترجمة المفضلة"},
    {u"subLang_", u"App language", u"لغة التطبيق"},
    {u"subLang_ar", u"Arabic", u"العربية"},
    {u"subLang_en", u"English", u"الإنجليزية"},
    {u"subLang_off", u"No automatic subtitles", u"بدون ترجمة تلقائية"},
    {u"subLangHint", u"Subtitles in this language are turned on automatically when available", u"تُفعَّل الترجمة بهذه اللغة تلقائياً عند توفرها"},
    {u"updateTitle", u"A new version is available", u"يتوفر إصدار جديد"},
    {u"updateNow", u"Update now", u"حدّث الآن"},
    {u"updateLater", u"Later", u"لاحقاً"},
    {u"updateYours", u"Your version", u"إصدارك الحالي"},
    {u"updateNeeded", u"Required", u"مطلوب"},
    {u"expires", u"Expires", u"ينتهي في"},
    {u"unlimited", u"Unlimited", u"غير محدود"},
    {u"welcome", u"Welcome", u"أهلاً بك"},
    {u"pairTitle", u"Sign in with your phone", u"سجّل الدخول بهاتفك"},
    {u"pairHint", u"Scan the QR code with your phone camera and type your details there", u"امسح رمز QR بكاميرا هاتفك وأدخل بياناتك هناك"},
    {u"pairOr", u"or open {url} and type the code", u"أو افتح {url} وأدخل الرمز"},
    {u"pairWait", u"Waiting for the phone… expires in {t}", u"في انتظار الهاتف… تنتهي الصلاحية خلال {t}"},
    {u"pairLoading", u"Preparing the QR code…", u"جارٍ تجهيز رمز QR…"},
    {u"loginTitle", u"Sign in", u"تسجيل الدخول"},
    {u"loginSubtitle", u"Enter your subscription details", u"أدخل بيانات اشتراكك"},
    {u"playlistName", u"Playlist name (optional)", u"اسم القائمة (اختياري)"},
    {u"server", u"Server URL", u"رابط السيرفر"},
    {u"serverOptional", u"Server URL (optional)", u"رابط السيرفر (اختياري)"},
    {u"resellerCode", u"Host", u"المضيف"},
    {u"codeRequired", u"Enter the host", u"أدخل المضيف"},
    {u"codeInvalid", u"Wrong host", u"المضيف غير صحيح"},
    {u"codeUnavailable", u"This host is not available now. Contact your provider.", u"هذا المضيف غير متاح حالياً، تواصل مع مزوّد الخدمة"},
    {u"resellerStopped", u"This playlist is stopped. Contact your provider.", u"هذه القائمة متوقفة حالياً، تواصل مع مزوّد الخدمة"},
    {u"resellerCodeC", u"Code", u"الكود"},
    {u"codeRequiredC", u"Enter the code", u"أدخل الكود"},
    {u"codeInvalidC", u"Wrong code", u"الكود غير صحيح"},
    {u"codeUnavailableC", u"This code is not available now. Contact your provider.", u"هذا الكود غير متاح حالياً، تواصل مع مزوّد الخدمة"},
    {u"serverHint", u"http://example-host.com:8080", u"http://example-host.com:8080"},
    {u"username", u"Username", u"اسم المستخدم"},
    {u"password", u"Password", u"كلمة المرور"},
    {u"loginBtn", u"Log In", u"تسجيل الدخول"},
    {u"required", u"This field is required", u"هذا الحقل مطلوب"},
    {u"invalidLogin", u"Wrong username or password", u"اسم المستخدم أو كلمة المرور غير صحيحة"},
    {u"archiveUnavailable", u"This programme could not be played from the archive: the server did not answer with it.", u"تعذّر تشغيل هذا البرنامج من الأرشيف: لم يرسله السيرفر."},
    {u"connectionError", u"Could not reach the server. Check the URL and your internet.", u"تعذّر الاتصال بالسيرفر، تأكد من الرابط والإنترنت"},
    {u"search", u"Search...", u"بحث..."},
    {u"all", u"All", u"الكل"},
    {u"m3uUncategorised", u"Uncategorised", u"غير مصنف"},
    {u"m3uAdd", u"Add an M3U list", u"إضافة قائمة M3U"},
    {u"m3uEdit", u"Edit M3U list", u"تعديل قائمة M3U"},
    {u"m3uSubtitle", u"Give the list's address, or choose its file on this computer.", u"أدخل رابط القائمة أو اختر ملفها من هذا الجهاز."},
    {u"m3uAddress", u"List address or file", u"رابط القائمة أو ملفها"},
    {u"m3uAddressHint", u"http://host/playlist.m3u or a file", u"http://host/playlist.m3u أو ملف"},
    {u"m3uBrowse", u"Choose a file…", u"اختيار ملف…"},
    {u"m3uChooseTitle", u"Choose an M3U list", u"اختر قائمة M3U"},
    {u"m3uFileFilter", u"M3U lists (*.m3u *.m3u8 *.m3u.gz *.txt);;All files (*)", u"قوائم M3U (*.m3u *.m3u8 *.m3u.gz *.txt);;كل الملفات (*)"},
    {u"m3uRefreshHours", u"Read the list again after (hours)", u"إعادة قراءة القائمة بعد (ساعات)"},
    {u"m3uRefreshHoursBad", u"A number of hours from 1 to 720", u"عدد ساعات من 1 إلى 720"},
    {u"m3uAddressBad", u"An http:// or https:// address, or a file", u"رابط http:// أو https:// أو ملف"},
    {u"m3uSave", u"Save", u"حفظ"},
    {u"m3uLoading", u"Reading the list…", u"جارٍ قراءة القائمة…"},
    {u"m3uHtml", u"This address gives a web page, not an M3U list.", u"هذا الرابط يعطي صفحة ويب وليس قائمة M3U."},
    {u"m3uJson", u"This address gives a data answer (JSON), not an M3U list.", u"هذا الرابط يعطي بيانات (JSON) وليس قائمة M3U."},
    {u"m3uEmpty", u"The list has no channels or films.", u"القائمة لا تحتوي على قنوات أو أفلام."},
    {u"m3uTruncated", u"The list arrived cut off. Try again.", u"وصلت القائمة ناقصة، حاول مرة أخرى."},
    {u"m3uNetwork", u"Could not read the list. Check the address or the file and your internet.", u"تعذّرت قراءة القائمة، تأكد من الرابط أو الملف والإنترنت."},
    {u"m3uTooLarge", u"The list is too large (over 200 MB).", u"القائمة كبيرة جداً (أكثر من 200 ميغابايت)."},
    {u"m3uKind", u"M3U list", u"قائمة M3U"},
    {u"xtreamKind", u"Xtream", u"Xtream"},
    {u"m3uReadAt", u"Read {time}", u"قُرئت {time}"},
    {u"m3uNeverRead", u"Not read yet", u"لم تُقرأ بعد"},
    {u"m3uRefreshNow", u"Refresh now", u"تحديث الآن"},
    {u"m3uRefreshed", u"The list was read again.", u"أُعيدت قراءة القائمة."},
    {u"edit", u"Edit", u"تعديل"},
    {u"favorites", u"Favorites", u"المفضلة"},
    {u"favoritesMoveHint", u"Shift+↑ / Shift+↓ or Channel +/− move the channel", u"Shift+↑ / Shift+↓ أو القناة +/− لنقل القناة"},
    {u"noItems", u"Nothing here", u"لا يوجد محتوى"},
    {u"retry", u"Retry", u"إعادة المحاولة"},
    {u"play", u"Play", u"تشغيل"},
    {u"season", u"Season", u"الموسم"},
    {u"episode", u"Episode", u"الحلقة"},
    {u"theme", u"Theme colour", u"لون السمة"},
    {u"background", u"Background", u"الخلفية"},
    {u"bg_sparkle", u"Sparkle", u"بريق"},
    {u"bg_aurora", u"Aurora", u"شفق"},
    {u"bg_waves", u"Waves", u"أمواج"},
    {u"bg_plain", u"Plain", u"سادة"},
    {u"bg_custom", u"Custom", u"مخصصة"},
    {u"customBg", u"Custom background", u"خلفية مخصصة"},
    {u"apply", u"Apply", u"تطبيق"},
    {u"language", u"Language", u"اللغة"},
    {u"liveFormat", u"Live stream format", u"صيغة البث المباشر"},
    {u"player", u"Player", u"المشغّل"},
    {u"decoder", u"Decoder mode", u"وضع فك الترميز"},
    {u"engine", u"Player engine", u"محرك التشغيل"},
    {u"frameRate", u"Match frame rate", u"مطابقة معدل الإطارات"},
    {u"autoNext", u"Auto-play next episode", u"تشغيل الحلقة التالية تلقائياً"},
    {u"autoNextHint", u"The next episode starts by itself when one ends", u"تبدأ الحلقة التالية تلقائياً عند انتهاء الحالية"},
    {u"nextEpisodeIn", u"Next episode in {n} s", u"الحلقة التالية خلال {n} ث"},
    {u"playNow", u"Play now", u"شغّل الآن"},
    {u"noChannelNumber", u"No channel {n}", u"لا توجد قناة برقم {n}"},
    {u"pinEnter", u"Enter the PIN", u"أدخل الرمز السري"},
    {u"pinCurrent", u"Enter the current PIN", u"أدخل الرمز السري الحالي"},
    {u"pinNew", u"Choose a PIN of 4 digits", u"اختر رمزاً سرياً من 4 أرقام"},
    {u"pinAgain", u"Enter the new PIN again", u"أدخل الرمز السري الجديد مرة أخرى"},
    {u"pinWrong", u"Wrong PIN", u"رمز سري خاطئ"},
    {u"pinWait", u"Too many wrong tries. Try again in {n} s", u"محاولات خاطئة كثيرة. حاول مجدداً خلال {n} ث"},
    {u"pinMismatch", u"The two PINs differ. Choose one again", u"الرمزان مختلفان. اختر رمزاً من جديد"},
    {u"pinSaved", u"PIN saved", u"تم حفظ الرمز السري"},
    {u"pinRemoved", u"PIN removed", u"تمت إزالة الرمز السري"},
    {u"parentalLock", u"Parental lock", u"القفل الأبوي"},
    {u"parentalHint", u"With a PIN, adult categories and what you lock (L on a category or a channel) ask for it once per run", u"مع رمز سري، تطلبه فئات البالغين وما تقفله (L على فئة أو قناة) مرة واحدة في كل تشغيل"},
    {u"pinSet", u"Set PIN", u"تعيين الرمز"},
    {u"pinChange", u"Change PIN", u"تغيير الرمز"},
    {u"pinRemove", u"Remove PIN", u"إزالة الرمز"},
    {u"pinStateOn", u"A PIN is set", u"تم تعيين رمز سري"},
    {u"pinStateOff", u"No PIN", u"لا يوجد رمز سري"},
    {u"lockedOn", u"“{name}” is locked", u"«{name}» مقفل"},
    {u"lockedOff", u"“{name}” is unlocked", u"«{name}» غير مقفل"},
    {u"lockNeedsPin", u"set a PIN in Settings to keep it closed", u"عيّن رمزاً سرياً في الإعدادات لإبقائه مغلقاً"},
    {u"on", u"On", u"تشغيل"},
    {u"frameRate_off", u"Off", u"إيقاف"},
    {u"decoderHint", u"Hardware decoding is faster and lighter; choose Software if the picture stutters or stays black", u"فك الترميز بالعتاد أسرع وأخف، اختر البرمجي إذا تقطعت الصورة أو بقيت سوداء"},
    {u"frameRate_auto", u"Automatic", u"تلقائي"},
    {u"frameRate_50", u"50 Hz", u"50 هرتز"},
    {u"frameRate_60", u"60 Hz", u"60 هرتز"},
    {u"frameRateHint", u"Switches the display refresh rate to match the video for smoother motion", u"يغيّر معدل تحديث الشاشة ليطابق الفيديو فتصبح الحركة أكثر سلاسة"},
    {u"engineLive", u"Live TV player", u"مشغّل البث المباشر"},
    {u"engineVod", u"Movies & series player", u"مشغّل الأفلام والمسلسلات"},
    {u"switchToMpv", u"Try the MPV player", u"جرّب مشغّل MPV"},
    {u"engine_exo", u"Standard", u"القياسي"},
    {u"engine_mpv", u"MPV", u"MPV"},
    {u"engine_external", u"External app", u"تطبيق خارجي"},
    {u"engine_ios_exo", u"System player", u"مشغّل النظام"},
    {u"engine_ios_mpv", u"MPV", u"MPV"},
    {u"engineHint_ios_exo", u"The system's own player, smooth and power-saving", u"مشغّل النظام، سلس وموفّر للطاقة"},
    {u"engineHint_ios_mpv", u"Plays more formats and subtitle types", u"يشغّل صيغاً وأنواع ترجمة أكثر"},
    {u"engineHint_exo", u"Best for most channels and devices", u"الأفضل لمعظم القنوات والأجهزة"},
    {u"engine_exo2", u"Standard 2", u"القياسي 2"},
    {u"engineHint_exo2", u"Another set-up of the standard player, for streams that stutter", u"إعداد بديل للمشغّل القياسي للبث الذي يتقطع"},
    {u"engineHint_mpv", u"Plays more formats, audio tracks and subtitles", u"يشغّل صيغاً ومسارات صوت وترجمات أكثر"},
    {u"engineHint_external", u"Opens streams in another player app on this device", u"يفتح البث في تطبيق مشغّل آخر على هذا الجهاز"},
    {u"externalApp", u"External player", u"المشغّل الخارجي"},
    {u"external_vlc", u"VLC", u"VLC"},
    {u"external_mx", u"MX Player", u"MX Player"},
    {u"external_ask", u"Ask every time", u"اسأل في كل مرة"},
    {u"externalOpened", u"Opened in the external player", u"تم الفتح في المشغّل الخارجي"},
    {u"externalMissing", u"The external player is not installed", u"المشغّل الخارجي غير مثبّت"},
    {u"decoder_compat", u"Hardware", u"عتادي"},
    {u"decoder_software", u"Software", u"برمجي"},
    {u"aspect", u"Aspect ratio", u"أبعاد الصورة"},
    {u"account", u"Account", u"الحساب"},
    {u"status", u"Status", u"الحالة"},
    {u"maxConnections", u"Max connections", u"الحد الأقصى للاتصالات"},
    {u"managePlaylists", u"Manage playlists", u"إدارة قوائم التشغيل"},
    {u"addPlaylist", u"Add playlist", u"إضافة قائمة تشغيل"},
    {u"delete", u"Delete", u"حذف"},
    {u"about", u"About", u"حول التطبيق"},
    {u"support", u"Support", u"الدعم"},
    {u"version", u"Version", u"الإصدار"},
    {u"reloaded", u"Data refreshed", u"تم تحديث البيانات"},
    {u"rating", u"Rating", u"التقييم"},
    {u"genre", u"Genre", u"النوع"},
    {u"director", u"Director", u"المخرج"},
    {u"cast", u"Cast", u"طاقم التمثيل"},
    {u"playError", u"This content could not be played", u"تعذّر تشغيل هذا المحتوى"},
    {u"reconnecting", u"Reconnecting...", u"جارٍ إعادة الاتصال..."},
    {u"live_badge", u"LIVE", u"مباشر"},
    {u"active", u"Active", u"نشط"},
    {u"engineHint_vlc", u"Opens streams in the VLC app", u"يفتح البث في تطبيق VLC"},
    {u"unit_KB", u"KB", u"كيلوبايت"},
    {u"unit_MB", u"MB", u"ميغابايت"},
    {u"unit_GB", u"GB", u"غيغابايت"},
    {u"unit_Mbps", u"Mbps", u"ميغابت/ث"},
    {u"unit_ms", u"ms", u"ملّي ثانية"},
    {u"unit_s", u"s", u"ث"},
    {u"macLabel", u"MAC address", u"عنوان MAC"},
    {u"langName_ar", u"Arabic", u"العربية"},
    {u"langName_en", u"English", u"الإنجليزية"},
    {u"langName_fr", u"French", u"الفرنسية"},
    {u"langName_de", u"German", u"الألمانية"},
    {u"langName_es", u"Spanish", u"الإسبانية"},
    {u"langName_it", u"Italian", u"الإيطالية"},
    {u"langName_tr", u"Turkish", u"التركية"},
    {u"langName_fa", u"Persian", u"الفارسية"},
    {u"langName_ur", u"Urdu", u"الأردية"},
    {u"langName_hi", u"Hindi", u"الهندية"},
    {u"langName_ru", u"Russian", u"الروسية"},
    {u"langName_pt", u"Portuguese", u"البرتغالية"},
    {u"langName_zh", u"Chinese", u"الصينية"},
    {u"langName_ja", u"Japanese", u"اليابانية"},
    {u"langName_ko", u"Korean", u"الكورية"},
    {u"langName_he", u"Hebrew", u"العبرية"},
    {u"langName_ku", u"Kurdish", u"الكردية"},
    {u"langName_nl", u"Dutch", u"الهولندية"},
    {u"langName_el", u"Greek", u"اليونانية"},
    {u"langName_sv", u"Swedish", u"السويدية"},
    {u"langName_id", u"Indonesian", u"الإندونيسية"},
    {u"langName_ms", u"Malay", u"الملايوية"},
    {u"langName_bn", u"Bangla", u"البنغالية"},
    {u"langName_pl", u"Polish", u"البولندية"},
    {u"langName_ro", u"Romanian", u"الرومانية"},
    {u"trackNumber", u"Track {n}", u"المسار {n}"},
};

// A counted noun in every plural form: English one and other, Arabic zero, one, two, few,
// many and other. {n} stands for the number.
struct CountRow
{
    // Looked up by countRow() and kept apart from the keys of kRows: tr() does not know "seasons"
    // and would just return that word. With two rows of the same key the first one would be used.
    const char16_t* key;
    // Used for 1 and -1. The text still carries {n}, so the digit is put in by count() and is not
    // written here.
    const char16_t* enOne;
    // Used for every other English number, zero included: 0 gives "0 seasons". A noun whose two
    // forms are alike, such as series, must still fill both members, since neither pointer is
    // tested before use.
    const char16_t* enOther;
    // All six must be given, as nothing checks for a missing one. In the rows below the forms for
    // one and two hold no {n}: the noun itself says how many, so count() returns them without a
    // digit.
    const char16_t* ar[6]; // zero, one, two, few, many, other
};

// A noun needs only its row here and no entry in kRows. Traced for "seasons" in Arabic: 2 takes
// the third text, which has no digit; 5 takes the fourth and shows 5; 11 takes the fifth; 100
// takes the sixth. In these rows the zero text repeats the few text, while many and other are
// alike for some nouns (episodes) and differ for others (seasons), so a new noun needs both
// checked.
constexpr CountRow kCounts[] = {
    {u"seasons", u"{n} season", u"{n} seasons",
     {u"{n} مواسم", u"موسم واحد", u"موسمان", u"{n} مواسم", u"{n} موسماً", u"{n} موسم"}},
    {u"episodes", u"{n} episode", u"{n} episodes",
     {u"{n} حلقات", u"حلقة واحدة", u"حلقتان", u"{n} حلقات", u"{n} حلقة", u"{n} حلقة"}},
    {u"channelCount", u"{n} channel", u"{n} channels",
     {u"{n} قنوات", u"قناة واحدة", u"قناتان", u"{n} قنوات", u"{n} قناة", u"{n} قناة"}},
    {u"movieCount", u"{n} movie", u"{n} movies",
     {u"{n} أفلام", u"فيلم واحد", u"فيلمان", u"{n} أفلام", u"{n} فيلماً", u"{n} فيلم"}},
    {u"seriesCount", u"{n} series", u"{n} series",
     {u"{n} مسلسلات", u"مسلسل واحد", u"مسلسلان", u"{n} مسلسلات", u"{n} مسلسلاً", u"{n} مسلسل"}},
    {u"itemCount", u"{n} item", u"{n} items",
     {u"{n} عناصر", u"عنصر واحد", u"عنصران", u"{n} عناصر", u"{n} عنصراً", u"{n} عنصر"}},
    {u"dayCount", u"{n} day", u"{n} days",
     {u"{n} أيام", u"يوم واحد", u"يومان", u"{n} أيام", u"{n} يوماً", u"{n} يوم"}},
    {u"minuteCount", u"{n} minute", u"{n} minutes",
     {u"{n} دقائق", u"دقيقة واحدة", u"دقيقتان", u"{n} دقائق", u"{n} دقيقة", u"{n} دقيقة"}},
    {u"secondCount", u"{n} second", u"{n} seconds",
     {u"{n} ثوانٍ", u"ثانية واحدة", u"ثانيتان", u"{n} ثوانٍ", u"{n} ثانية", u"{n} ثانية"}},
};

// Finds a counted noun by going through the table from the top; with so few rows this needs no
// hash. The pointer leads into kCounts, which lives as long as the program, so the caller frees
// nothing. An unknown key gives nullptr, and the caller must test for it before reading the row.
const CountRow* countRow(const QString& key)
{
    // The loop variable has to stay a reference: its address is returned, and the address of a
    // copy would be dead once the loop ends.
    for (const CountRow& row : kCounts) {
        // The view wraps the literal without copying it, so the search allocates nothing. The
        // comparison minds case: "Seasons" is not found.
        if (key == QStringView(row.key))
            return &row;
    }
    // countForm() turns this into an empty text, and count() then shows the number alone.
    return nullptr;
}

// The texts of kRows in a form that can be searched. A QHash keeps no order, so the two lists
// carry the table order beside the hashes. The members work in pairs, order with arabic and
// englishOrder with english: a key goes into both halves of a pair or into neither, and a change
// to the filling loop has to keep that.
struct Tables
{
    // Holds the key of each row, as the Arabic text is not optional. It therefore serves both as
    // the list of all keys and as the list of Arabic ones.
    QStringList order;
    // Holds only keys with an English text. A row with a null English pointer would make this list
    // shorter than order; with the present rows the two are equal.
    QStringList englishOrder;
    // A key without English text is absent here, and tr() then gives the key itself, not the
    // Arabic text.
    QHash<QString, QString> english;
    // Filled for each row without a test for null, so a new row must bring its Arabic text.
    QHash<QString, QString> arabic;
};

// Builds the tables on the first call and returns the same object from then on. C++ runs the
// initialiser of a local static once even when several threads arrive together; the others wait
// for it to finish. After that the object is const, so readers need no lock. Being local to the
// function, it is also ready for a caller that runs while other static objects are still being set
// up, whatever their order.
const Tables& tables()
{
    // The lambda is called on the spot, by the parentheses after its body. That lets the tables be
    // filled in a loop and still be const for everyone else.
    static const Tables built = [] {
        Tables t;
        // The exact final size, since each row adds one key to this list. It only saves regrowing
        // the list; the result would be the same without it.
        t.order.reserve(std::size(kRows));
        for (const Row& row : kRows) {
            // Without a length, fromUtf16() reads up to the terminating zero, so a text cannot
            // hold a zero character inside. The QString made here is implicitly shared: the lists
            // and hashes below refer to the same characters and do not each copy them.
            const QString key = QString::fromUtf16(row.key);
            // Comes before the test for English, so that a key with Arabic text alone still
            // appears in allKeys().
            t.order.append(key);
            // insert() replaces the text of a key that is already present. If a key stood twice in
            // kRows, the later row would win, the opposite of countRow(), which stops at the first
            // match.
            t.arabic.insert(key, QString::fromUtf16(row.ar));
            // A null pointer marks a missing English text; an empty literal does not. The empty
            // literal would pass this test and be stored, and tr() would then return an empty text
            // instead of falling back to the key.
            if (row.en) {
                // List and hash are filled under the same test, so each key that keys("en")
                // returns is sure to have a text in the English hash.
                t.englishOrder.append(key);
                t.english.insert(key, QString::fromUtf16(row.en));
            }
        }
        return t;
    }();
    return built;
}

// Writes a number with at least two digits: 7 gives "07" and 12 gives "12". Two is a minimum and
// not a limit, so 123 would stay "123" and nothing is cut off. The callers below pass days,
// months, minutes and seconds, which all lie between 0 and 59.
QString twoDigits(qint64 value)
{
    // After the value come the field width, the number base and the fill character. A positive
    // width aligns to the right, which puts the zero in front. The plain %1, unlike %L1, ignores
    // the locale, so the digits stay 0 to 9 when the interface is Arabic.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Stores the resolved code and not the one given, so the language starts out as either "en" or
// "ar": Tr("fr") begins with "ar".
Tr::Tr(const QString& languageCode)
    : m_lang(resolveLanguage(languageCode))
{
}

// Looks up one plain text. Every code other than "ar" reads the English table, so tr("fr",
// "today") gives "Today", although resolveLanguage("fr") gives "ar". A caller with a code from
// outside has to resolve it first if unknown languages are to appear in Arabic. Placeholders such
// as %1, {n} or {url} come back untouched and are for the caller to fill.
QString Tr::tr(const QString& lang, const QString& key)
{
    const Tables& t = tables();
    // Both branches are const objects of the same type, so the conditional yields the chosen hash
    // itself. Bound to a reference, it is not copied.
    const QHash<QString, QString>& table = lang == QLatin1String("ar") ? t.arabic : t.english;
    // One search answers both questions, whether the key exists and what its text is. Reading with
    // value() instead would give an empty text for an unknown key, which could not be told from a
    // stored empty one.
    const auto it = table.constFind(key);
    // An unknown or mistyped key shows up on the screen as itself and does not leave a blank.
    // Getting the key back does not prove that it is missing, though: the English text of "days"
    // is also "days".
    return it == table.constEnd() ? key : *it;
}

// Maps a code onto the two languages the tables have, with Arabic as the default. The match is
// exact, so "EN" and "en_US" give "ar" just like an unknown code; a caller that starts from a
// locale name has to cut it down to "en" first.
QString Tr::resolveLanguage(const QString& code)
{
    return code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ar");
}

// Gives the keys of kRows in table order, those without an English text included. Counted nouns
// are not among them; countKeys() lists those. The returned list shares its data with the static
// one until the caller changes it, so the call is cheap and a change does not reach the tables.
QStringList Tr::allKeys()
{
    return tables().order;
}

// Follows the same language rule as tr(), so each key listed for a language has a stored text
// there and does not fall back. Comparing the list for "ar" with the one for "en" shows which keys
// still lack English.
QStringList Tr::keys(const QString& lang)
{
    return lang == QLatin1String("ar") ? tables().order : tables().englishOrder;
}

// Chooses the plural category by the Unicode CLDR rules for whole numbers. It depends on the
// language and the number alone; the noun comes in later, in countForm(). In Arabic 0, 1 and 2
// give Zero, One and Two, 7 gives Few, 25 gives Many, 100 gives Other, 103 gives Few again and 111
// gives Many.
Tr::Plural Tr::plural(const QString& lang, qint64 n)
{
    // Only the size matters, so -5 takes the same category as 5. The remainder in C++ keeps the
    // sign of the left side: without this step -5 % 100 would be -5 and miss both range tests
    // below.
    const qint64 magnitude = n < 0 ? -n : n;
    // English needs two categories, and 0 belongs to Other, as in "0 items". This has to return
    // before the Arabic tests, which would answer Zero or Two.
    if (lang != QLatin1String("ar"))
        return magnitude == 1 ? Plural::One : Plural::Other;
    // These three are compared as whole numbers and not by their last digits: 102 must not count
    // as two. They are settled before the remainder is taken, because 2 and 102 leave the same
    // one.
    if (magnitude <= 2)
        return magnitude == 0 ? Plural::Zero : magnitude == 1 ? Plural::One : Plural::Two;
    // From 3 on, the last two digits decide: 1005 leaves 5 and gives Few, 1015 leaves 15 and gives
    // Many.
    const qint64 lastTwo = magnitude % 100;
    // Both ends belong to the range: 3 and 10 are Few, and so are 103 and 110.
    if (lastTwo >= 3 && lastTwo <= 10)
        return Plural::Few;
    // No upper limit is needed, since a remainder by 100 is at most 99. So 11 and 99 are Many, and
    // 111 is too.
    if (lastTwo >= 11)
        return Plural::Many;
    // What is left are remainders 0, 1 and 2 of numbers from 100 up, such as 100, 101, 102 and
    // 200.
    return Plural::Other;
}

// Returns the text for a category that is already known, with {n} still in it; count() puts the
// number in. For example "dayCount" with Plural::Other in English gives "{n} days". An unknown key
// gives an empty QString.
QString Tr::countForm(const QString& lang, const QString& key, Plural category)
{
    const CountRow* row = countRow(key);
    // Has to come before the row is read, because countRow() answers an unknown key with nullptr.
    if (!row)
        return QString();
    // The number behind the enum value is used directly as the array index. Reordering Tr::Plural
    // or adding a category therefore needs the same change in CountRow::ar and in each row of
    // kCounts; the compiler would not notice a mere change of order, and the wrong forms would
    // appear.
    if (lang == QLatin1String("ar"))
        return QString::fromUtf16(row->ar[int(category)]);
    // Zero, Two, Few and Many all read the English plural, so a category that only Arabic tells
    // apart still gets a proper text here.
    return QString::fromUtf16(category == Plural::One ? row->enOne : row->enOther);
}

// Writes a number together with its noun. Traced for count("en", "episodes", 3): plural() gives
// Other, countForm() gives "{n} episodes", and the result is "3 episodes". The same language code
// goes to both steps and both test it for "ar" alone, so the category and the text come from the
// same language.
QString Tr::count(const QString& lang, const QString& key, qint64 n)
{
    const QString form = countForm(lang, key, plural(lang, n));
    // Reached for an unknown key: the number is still shown, only without a noun. A row with an
    // empty text would end here as well.
    if (form.isEmpty())
        return QString::number(n);
    // replace() changes the string it is called on and form is const, so it works on a copy. A
    // text without {n}, such as the Arabic one for two, passes through unchanged. The number is
    // written in plain digits without grouping: 1200 gives "1200 items".
    return QString(form).replace(QStringLiteral("{n}"), QString::number(n));
}

// Lists the nouns of kCounts in table order, built anew on each call. Together with countForm()
// this lets a caller walk through each noun in each category, which allKeys() does not cover.
QStringList Tr::countKeys()
{
    QStringList keys;
    for (const CountRow& row : kCounts)
        keys.append(QString::fromUtf16(row.key));
    return keys;
}

// Puts a finished figure before a translated unit, in both languages: "12.5" with "unit_MB" gives
// "12.5 MB" in English. The figure arrives as text, so rounding and decimals are up to the caller.
// The unit does not change with the amount, so nouns that need plural forms go through count(). An
// unknown unit key is shown as it is, by way of tr().
QString Tr::amount(const QString& lang, const QString& figure, const QString& unitKey)
{
    return figure + QLatin1Char(' ') + tr(lang, unitKey);
}

// Writes day, month and year in the same order for both languages, which is why it takes no
// language code. 5 March 2024 gives "05/03/2024".
QString formatDate(const QDateTime& dateTime)
{
    // This is the day in the time zone the value itself carries; nothing is converted here. A
    // moment held in UTC can fall on another day than on the viewer's clock, so a caller who wants
    // local dates has to convert before the call.
    const QDate date = dateTime.date();
    // The parts of an invalid date are all 0 and would print as "00/00/0". The empty text lets a
    // caller see that there is no date to show.
    if (!date.isValid())
        return QString();
    // Day and month are padded to two digits so that dates line up; the year is written as it is.
    return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/')
        + QString::number(date.year());
}

// Writes minutes and seconds below one hour and adds the hours from there on. 754,000 ms gives
// "12:34" and 3,725,000 ms gives "1:02:05". The steps below follow the second example.
QString formatDuration(qint64 milliseconds)
{
    // A negative length counts as 0 and gives "00:00". The division drops the part of a second, so
    // 59,999 ms is still 59 s and the display never runs ahead. The type is spelled out because
    // std::max needs both arguments alike and the plain 0 is an int.
    const qint64 totalSeconds = std::max<qint64>(milliseconds, 0) / 1000;
    // A running total and not yet the minutes to show: 3725 s make 62 minutes in all.
    const qint64 totalMinutes = totalSeconds / 60;
    const qint64 hours = totalMinutes / 60;
    // Takes the full hours out of the total: 62 - 60 * 1 leaves 2. The result lies between 0 and
    // 59, so it fits two digits.
    const qint64 minutes = totalMinutes - 60 * hours;
    // Subtracts the total minutes and not the remaining ones: 3725 - 60 * 62 leaves 5. With the
    // remaining 2 minutes the seconds of the full hour would still be in the result.
    const qint64 seconds = totalSeconds - 60 * totalMinutes;
    // The border is exactly one hour: 3,599,999 ms gives "59:59" and 3,600,000 ms gives "1:00:00".
    if (hours < 1)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    // Hours are neither padded nor turned into days, so 100 hours give "100:00:00". The minutes
    // must be padded here, or 1 hour and 2 minutes would read as "1:2:00".
    return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}
