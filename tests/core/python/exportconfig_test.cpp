// The configuration a script hands to data.exportFile is read through the export options' one
// declaration: every value a declaration refuses raises naming it, and a key no export reads is named.

#include "pythontestutil.h"

#include "settingcases.h"

#include "exporter/exportoptions.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

class ExportConfigFromAScript : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        run(QStringLiteral("import json\n"
                           "def err(f, *a, **k):\n"
                           "    try:\n"
                           "        f(*a, **k)\n"
                           "    except Exception as e:\n"
                           "        return str(e)\n"
                           "    return None\n"));
    }
};

} // namespace

TEST_F(ExportConfigFromAScript, EveryValueAnOptionsDeclarationRefusesRaisesNamingTheOption)
{
    QTemporaryDir dir;
    // Every case of every declared option, made from the declarations: a new option is tried at once.
    QVariantList cases;
    for (const SettingDeclaration& d : ExportOptions::declarations().all())
        for (const settingcases::Case& c : settingcases::refused(d))
            cases << QVariant(QVariantList{d.key(), c.value, c.what});
    ASSERT_GT(cases.size(), 200);
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(cases).toJson(QJsonDocument::Compact));
    run(QStringLiteral("cases = json.loads(r'''%1''')\n"
                       "wrong = []\n"
                       "for key, value, what in cases:\n"
                       "    got = err(data.exportFile, %2, {'config': {'csv': True, key: value}})\n"
                       "    if got is None or ('\"config/%s\"' % key) not in got:\n"
                       "        wrong.append((key, what, got))\n"
                       "assert wrong == [], wrong[:5]\n")
            .arg(json, QStringLiteral("r'%1'").arg(dir.filePath(QStringLiteral("out.csv")))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.csv"))));
}

TEST_F(ExportConfigFromAScript, AWordForTheFormatIsReadAsMeantAndAKeyNoExportReadsIsNamed)
{
    QTemporaryDir dir;
    const auto logged = [] {
        QStringList texts;
        for (unsigned long i = 0; i < OvLog().messageCount(); ++i) texts << OvLog().entryAt(i)->message();
        return texts.join('\n');
    };
    // "excel": "no" is no workbook: the export asks for the text exporter (not installed here, so it
    // fails naming that one, never the workbook exporter).
    run(QStringLiteral("got = err(data.exportFile, r'%1', {'config': {'excel': 'no', 'groupz': 'A', 'stats': 'off'}})\n"
                       "assert 'TextExporter' in got and 'ExcelExporter' not in got, got\n")
            .arg(dir.filePath(QStringLiteral("out.csv"))));
    EXPECT_TRUE(logged().contains("reads no setting \"config/groupz\" (did you mean \"config/groups\"?)"))
        << logged().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.csv.xlsx"))));
    // A configuration that is no set of settings is refused as a whole.
    run(QStringLiteral("got = err(data.exportFile, r'%1', {'config': ['csv']})\n"
                       "assert got.endswith('the setting \"config\" is \"[\"csv\"]\", which is no set of settings.'), got\n")
            .arg(dir.filePath(QStringLiteral("out.csv"))));
}
