// A second process for the item encryption kill tests: encrypts the items "id=path" of a collection
// with the password of its first input line. At every chunk of a file ("chunk"), before a thumbnail
// is written ("thumb") and after each item ("item <result>") it prints the moment and waits for a
// line of input, so the test can kill it exactly there.
#include "uCryptCollectionItems.h"
#include "uDBContext.h"
#include "uFileAssociations.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Pause(const char* moment) {
    std::printf("%s\n", moment);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

// The collection as the item routines see it, pausing before each write.
class TPausingContext : public IDBContext {
public:
    explicit TPausingContext(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}
    bool VersionOk() const override { return FContext->VersionOk(); }
    QString FileName() const override { return FContext->FileName(); }
    TCollectionQuery NewQuery(TDBMode mode) override {
        if (mode != cmRead)
            Pause("thumb");
        return FContext->NewQuery(mode);
    }
    std::unique_ptr<TSelectCommand> NewSelectCommand(const QString& table) override {
        return FContext->NewSelectCommand(table);
    }
    std::unique_ptr<TUpdateCommand> NewUpdateCommand(const QString& table, bool separate) override {
        return FContext->NewUpdateCommand(table, separate);
    }
    std::unique_ptr<TInsertCommand> NewInsertCommand(const QString& table) override {
        return FContext->NewInsertCommand(table);
    }
    std::unique_ptr<TDeleteCommand> NewDeleteCommand(const QString& table) override {
        return FContext->NewDeleteCommand(table);
    }
    std::shared_ptr<ISettingsRepository> SettingsRepository() override {
        return FContext->SettingsRepository();
    }
    std::shared_ptr<IGroupsRepository> GroupsRepository() override { return FContext->GroupsRepository(); }
    std::shared_ptr<IPeopleRepository> PeopleRepository() override { return FContext->PeopleRepository(); }
    std::shared_ptr<IMediaRepository> MediaRepository() override { return FContext->MediaRepository(); }

private:
    std::shared_ptr<IDBContext> FContext;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    RegisterBasicPictureFormats();
    std::string password;
    std::getline(std::cin, password);
    const auto context =
        std::make_shared<TPausingContext>(std::make_shared<TDBContext>(QString::fromLocal8Bit(argv[1])));
    const TCryptFileProgressEvent progress = [](const QString&, qint64, qint64, bool&) { Pause("chunk"); };
    for (int i = 2; i < argc; ++i) {
        const QString item = QString::fromLocal8Bit(argv[i]);
        const int id = item.section(u'=', 0, 0).toInt();
        const QString fileName = item.section(u'=', 1);
        const int result = EncryptImageByFileName(context, nullptr, fileName, progress, nullptr, false, 0,
                                                  QString::fromStdString(password), id);
        const std::string moment = "item " + std::to_string(result);
        Pause(moment.c_str());
    }
    std::printf("done\n");
    return 0;
}
