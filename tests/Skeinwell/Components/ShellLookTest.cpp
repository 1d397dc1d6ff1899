#include <gtest/gtest.h>

#include <QPainterPath>

#include "Skeinwell/Components/ObservationEyePath.hpp"
#include "Skeinwell/App/StatusItemPresenter.hpp"
#include "Skeinwell/Components/ThemeTraits.hpp"

namespace skeinwell {
namespace {

void expectPoint(const QPainterPath::Element& element, double x, double y)
{
    EXPECT_NEAR(element.x, x, 1e-9);
    EXPECT_NEAR(element.y, y, 1e-9);
}

TEST(ObservationEyeTest, LidsAndPupilOfAnEighteenBySixteenFrame)
{
    const QPainterPath eye = ObservationEyePath::path(QRectF(0, 0, 18, 16));
    ASSERT_GE(eye.elementCount(), 8);
    // Upper lid from the left corner to the right, its controls on the top
    // of the inset rectangle; the lower lid back, its controls on the bottom.
    EXPECT_EQ(eye.elementAt(0).type, QPainterPath::MoveToElement);
    expectPoint(eye.elementAt(0), 0.72, 8);
    EXPECT_EQ(eye.elementAt(1).type, QPainterPath::CurveToElement);
    expectPoint(eye.elementAt(1), 0.72 + 0.25 * 16.56, 1.92);
    expectPoint(eye.elementAt(2), 17.28 - 0.25 * 16.56, 1.92);
    expectPoint(eye.elementAt(3), 17.28, 8);
    expectPoint(eye.elementAt(4), 17.28 - 0.25 * 16.56, 14.08);
    expectPoint(eye.elementAt(5), 0.72 + 0.25 * 16.56, 14.08);
    expectPoint(eye.elementAt(6), 0.72, 8);

    // The pupil: the second subpath, a circle of 0.27 × 16.56 around (9, 8).
    QPainterPath pupil;
    int start = 7;
    while (start < eye.elementCount() && eye.elementAt(start).type != QPainterPath::MoveToElement)
        ++start;
    ASSERT_LT(start, eye.elementCount());
    for (int index = start; index < eye.elementCount(); ++index) {
        const auto element = eye.elementAt(index);
        if (element.type == QPainterPath::MoveToElement)
            pupil.moveTo(element);
        else
            pupil.lineTo(element);
    }
    const QRectF bounds = pupil.boundingRect();
    EXPECT_NEAR(bounds.center().x(), 9, 1e-6);
    EXPECT_NEAR(bounds.center().y(), 8, 1e-6);
    EXPECT_NEAR(bounds.width(), 0.27 * 16.56, 1e-6);
    EXPECT_NEAR(bounds.height(), 0.27 * 16.56, 1e-6);
}

TEST(ObservationEyeTest, SvgPathDataIsLocaleFreeAndClosesBothOutlines)
{
    const QString data = ObservationEyePath::svg(18, 16);
    EXPECT_TRUE(data.startsWith(QStringLiteral("M 0.72 8 C ")));
    EXPECT_EQ(data.count(QLatin1Char('M')), 2);
    EXPECT_TRUE(data.endsWith(QStringLiteral(" Z")));
    EXPECT_FALSE(data.contains(QLatin1Char(',')));
}

TEST(ThemeTraitsTest, TheIncludedAIReleaseIsTheServiceURLBeingDefined)
{
    BundleInfo bundle;
    EXPECT_FALSE(ThemeTraits::includedAIRelease(bundle));
    bundle.aiServiceURL = "";
    EXPECT_TRUE(ThemeTraits::includedAIRelease(bundle));
    bundle.aiServiceURL = "https://ai.example.com/";
    EXPECT_TRUE(ThemeTraits::includedAIRelease(bundle));
}

TEST(StatusItemPresenterTest, SymbolAndTooltipFollowObservation)
{
    EXPECT_EQ(StatusItemPresenter::symbol(false), "pause.circle");
    EXPECT_EQ(StatusItemPresenter::tooltip(false), "Tavrin — Paused");
    EXPECT_EQ(StatusItemPresenter::symbol(true), "eye.circle.fill");
    EXPECT_EQ(StatusItemPresenter::tooltip(true), "Tavrin — Active");
}

} // namespace
} // namespace skeinwell
