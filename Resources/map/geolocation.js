// The explorer's map page. The program talks to it only through the web channel: "host" carries the
// start values and the program's calls (as signals), "external" takes the page's calls. Texts from the
// program are set as text, never parsed as markup.
"use strict";

var host = null;
var external = null;
var start = null;
var map = null;
var markers = [];
var state = {
    mapLat: 0, mapLng: 0,   // the clicked position
    curLat: 0, curLng: 0,   // the current position
    itemLat: 0, itemLng: 0, // the item's own position
    name: "", date: "",
    canSave: false,
    thumbnailGeneration: 0,
    lastSearch: 0
};
// The tile provider's terms ask for this line, linked to its copyright page.
var attribution = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
// At most one search a second, as the geocoder's usage policy asks.
var searchInterval = 1000;

function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className)
        node.className = className;
    if (text !== undefined)
        node.textContent = text;
    return node;
}

function SaveImageInfo(name, date) {
    state.canSave = false;
    state.name = name;
    state.date = date;
    state.itemLat = 0;
    state.itemLng = 0;
}

function ShowImageLocation(lat, lng, name, date) {
    state.canSave = false;
    state.curLat = state.itemLat = lat;
    state.curLng = state.itemLng = lng;
    state.name = name;
    state.date = date;
    PutMarker(lat, lng);
}

function GotoLatLng(lat, lng) {
    map.panTo([lat, lng]);
}

function SetMapBounds(lat, lng, zoom) {
    map.setView([lat, lng], zoom);
}

function FindLocation(address) {
    if (!address)
        return;
    var wait = Math.max(0, state.lastSearch + searchInterval - Date.now());
    setTimeout(function () {
        state.lastSearch = Date.now();
        var url = start.geocoderAddress + "?format=json&limit=1&q=" + encodeURIComponent(address);
        fetch(url, {credentials: "omit"}).then(function (response) {
            return response.ok ? response.json() : [];
        }).then(function (results) {
            if (!Array.isArray(results) || results.length === 0)
                return;
            var first = results[0];
            var lat = parseFloat(first.lat), lng = parseFloat(first.lon);
            if (!isFinite(lat) || !isFinite(lng))
                return;
            var box = first.boundingbox;
            if (Array.isArray(box) && box.length === 4 && box.every(function (v) { return isFinite(parseFloat(v)); }))
                map.fitBounds([[parseFloat(box[0]), parseFloat(box[2])], [parseFloat(box[1]), parseFloat(box[3])]]);
            else
                map.setView([lat, lng]);
        }).catch(function () {});
    }, wait);
}

// The IP-location reply, at world zoom only.
function TryToResolvePosition(json) {
    if (map.getZoom() > 1)
        return;
    var data = null;
    try {
        data = JSON.parse(json);
    } catch (e) {
        // The reply may come with its quotes turned to single ones.
        try {
            data = JSON.parse(json.replace(/'/g, '"'));
        } catch (e2) {
            return;
        }
    }
    if (data && typeof data.text === "string")
        FindLocation(data.text);
}

// The photo layer's service is gone: nothing to show or hide.
function showPanaramio() {}
function hidePanaramio() {}

function ClearMarkers() {
    markers.forEach(function (marker) { marker.remove(); });
    markers = [];
}

function SaveLocation() {
    external.SaveLocation(state.mapLat, state.mapLng, state.name);
}

function ResetLocation() {
    state.canSave = false;
    external.CanSaveLocation(0, 0, -1);
    if (state.itemLat !== 0 || state.itemLng !== 0)
        PutMarker(state.itemLat, state.itemLng);
    else
        ClearMarkers();
}

function DisplaySave(value) {
    document.querySelectorAll("div.divSave").forEach(function (div) { div.style.display = value; });
}

function ZoomIn() {
    map.setView([state.curLat, state.curLng]);
    setTimeout(function () { map.setZoom(map.getMaxZoom()); }, 1);
}

function ThumbnailAddress() {
    return start.thumbnailAddress + "?w=204&h=204&n=" + state.thumbnailGeneration;
}

function UpdateThumbnails(generation) {
    state.thumbnailGeneration = generation;
    document.querySelectorAll("img.image").forEach(function (img) { img.src = ThumbnailAddress(); });
}

function PopupContent() {
    var box = el("div", "popupBox");
    // At least this high; a longer content (a wrapped name, a larger font) makes it grow, never cut.
    box.style.minHeight = (state.canSave ? 350 : 250) + "px";
    var image = el("img", "image");
    image.alt = "";
    if (state.thumbnailGeneration > 0)
        image.src = ThumbnailAddress();
    box.appendChild(image);

    var nameLine = el("div", "line nameLine");
    nameLine.appendChild(document.createTextNode(start.nameLabel + ": "));
    nameLine.appendChild(el("b", "name", state.name));
    box.appendChild(nameLine);

    var dateLine = el("div", "line dateLine");
    dateLine.appendChild(document.createTextNode(start.dateLabel + ": "));
    dateLine.appendChild(el("span", "date", state.date));
    dateLine.style.display = state.date === "" ? "none" : "inline";
    box.appendChild(dateLine);

    var zoomLine = el("div", "line");
    var zoom = el("a", "zoomIn", start.zoomText);
    zoom.href = "#";
    zoom.addEventListener("click", function (event) { event.preventDefault(); ZoomIn(); });
    zoomLine.appendChild(zoom);
    box.appendChild(zoomLine);

    var save = el("div", "divSave");
    save.appendChild(el("div", "question", start.saveText));
    var yes = el("button", "yes", start.yes);
    yes.addEventListener("click", SaveLocation);
    var no = el("button", "no", start.no);
    no.addEventListener("click", ResetLocation);
    save.appendChild(yes);
    save.appendChild(no);
    box.appendChild(save);
    return box;
}

function PutMarker(lat, lng) {
    ClearMarkers();
    var marker = L.marker([lat, lng], {title: state.name + " (" + lat + ", " + lng + ")"});
    marker.bindPopup(PopupContent(), {maxWidth: 240, minWidth: 230});
    marker.addTo(map);
    markers.push(marker);
    marker.openPopup();
    setTimeout(function () {
        if (map.getZoom() > map.getMaxZoom())
            map.setZoom(map.getMaxZoom());
    }, 1);
}

function initialize() {
    L.Icon.Default.imagePath = "qrc:/map/leaflet/images/";
    map = L.map("map_canvas", {worldCopyJump: true}).setView([start.lat, start.lng], start.zoom);
    L.tileLayer(start.tileAddress, {maxZoom: 19, attribution: attribution}).addTo(map);
    map.on("click", function (event) {
        var position = event.latlng.wrap();
        state.mapLat = state.curLat = position.lat;
        state.mapLng = state.curLng = position.lng;
        external.CanSaveLocation(position.lat, position.lng, 1, function (answer) {
            if (answer > 0) {
                state.canSave = true;
                PutMarker(position.lat, position.lng);
            }
        });
    });
    map.on("moveend", function () {
        var centre = map.getCenter().wrap();
        external.ZoomPan(centre.lat, centre.lng, Math.round(map.getZoom()));
    });
    map.on("popupopen", function () {
        external.UpdateEmbed();
        if (state.canSave)
            DisplaySave("block");
    });
    host.saveImageInfo.connect(SaveImageInfo);
    host.showImageLocation.connect(function (lat, lng, name, date) {
        ShowImageLocation(lat, lng, name, date);
        GotoLatLng(lat, lng);
    });
    host.clearMarkers.connect(ClearMarkers);
    host.findLocation.connect(FindLocation);
    host.tryToResolvePosition.connect(TryToResolvePosition);
    host.photoLayerShown.connect(function (shown) {
        if (shown)
            showPanaramio();
        else
            hidePanaramio();
    });
    host.updateEmbed.connect(UpdateThumbnails);
    external.MapStarted();
}

document.addEventListener("DOMContentLoaded", function () {
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.host;
        external = channel.objects.external;
        start = host.start;
        document.documentElement.lang = start.lang;
        initialize();
    });
});
