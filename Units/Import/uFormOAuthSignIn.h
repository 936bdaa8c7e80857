#pragma once
// The album service's sign-in window: the authorisation page in an embedded web page view; the page's
// title carries the code back (ReadSignInTitle). Closing the window leaves the code empty. GUI thread
// only; TOAuthSignInWindow is the way in from any thread.

#include "uDBForm.h"
#include "uOAuth2.h"

class IWebPageView;

inline const QString SignInScope = QStringLiteral("AlbumService");
inline const QString SignInCaption = QStringLiteral("Sign in to the album service");
inline const QString SignInViewName = QStringLiteral("WbApplicationRequest");

class TFormOAuthSignIn : public TDBForm {
    Q_OBJECT
public:
    // Goes to the address once made; only a page on that address's host hands over a code.
    explicit TFormOAuthSignIn(QString authorizationUrl);
    ~TFormOAuthSignIn() override;
    QString GetFormID() const override { return SignInScope; }

    // Blocking: shows the window modally; the code, "" when none came.
    QString Execute();
    const QString& Code() const { return FCode; }
    // Whether a page view could be made (without the embedded browser none can).
    bool HasPageView() const { return FView != nullptr; }

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;

private:
    void TitleChanged(const QString& title);

    QString FAuthorizationUrl;
    QString FCode;
    std::unique_ptr<IWebPageView> FView;
};

// The default IOAuthSignIn: the window above, on the GUI thread, over the active window.
class TOAuthSignInWindow : public IOAuthSignIn {
public:
    QString RequestCode(const QString& authorizationUrl) override;
};
